/*
 * Keeps the history of alarms and gives them their output names. Note passes a change to Raise or
 * Clear, which keep the current state and the bounded list of records in step, while the counts
 * just grow.
 */
#include "tools/probe/record/alarm_facts.h"

const char* AlarmName(Alarm alarm) {
  switch (alarm) {
    case Alarm::NoLock:
      return "no_lock";
    case Alarm::NoData:
      return "no_data";
    case Alarm::Tr101290P1:
      return "tr101290_p1";
    case Alarm::Tr101290P2:
      return "tr101290_p2";
    case Alarm::BitrateLow:
      return "bitrate_low";
    case Alarm::BitrateHigh:
      return "bitrate_high";
    case Alarm::SnrLow:
      return "snr_low";
  }
  return "?";
}

void AlarmLog::Note(const AlarmChange& change) {
  if (change.Raise()) {
    Raise(change.Which, change.Seconds);
  } else {
    Clear(change.Which, change.Seconds);
  }
}

void AlarmLog::Raise(Alarm alarm, double seconds) {
  const size_t index = static_cast<size_t>(alarm);
  Raised[index] = true;
  ++RaisedCount[index];
  // Dropping from the front keeps the list in the order raised, which the backward search in Clear
  // needs.
  if (Last.size() >= kKeptAlarms) Last.erase(Last.begin());
  AlarmRecord record;
  record.Which = alarm;
  record.RaisedAt = seconds;
  Last.push_back(record);
}

void AlarmLog::Clear(Alarm alarm, double seconds) {
  Raised[static_cast<size_t>(alarm)] = false;
  // The open record is the alarm's latest, unless it has been dropped.
  for (size_t i = Last.size(); i-- > 0;) {
    if (Last[i].Which != alarm) continue;
    // A record that already has its clear time keeps it.
    if (Last[i].ClearedAt < 0) Last[i].ClearedAt = seconds;
    return;
  }
}
