/*
 * Bounds the list of re-tunes by dropping the oldest while the counters go on, and works out the
 * received bitrate.
 */
#include "tools/probe/record/run_facts.h"

void RetuneLog::Add(const RetuneRecord& record) {
  ++Count;
  if (record.Failed()) ++Failed;
  ++ByCause[static_cast<int>(record.Cause)];
  if (Last.size() >= kKeptRetunes) Last.erase(Last.begin());
  Last.push_back(record);
}

double ReceivedBitsPerSecond(uint64_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) * 8.0 / seconds : 0;
}
