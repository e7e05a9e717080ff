// The TR 101 290 monitor over any packets at any times: nothing is read
// outside the packets or the sections, the clock never runs backwards, and
// every tally is whole (its first occurrence no later than its last).
//
// Input: records of 190 bytes. The first two say how far the arrival time
// moves on (0 to 65.535 s, in milliseconds) and, in the top bit, whether
// the sync byte stays as it is; the rest is the packet, whose sync byte is
// otherwise put in. A record's bits also report a continuity finding now
// and then, as the stream checker would, and look at the monitor a while
// later, as the probe does while it waits for data.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "tools/ts/tr101290.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tr101290Settings settings;
  settings.PidTimeout = 1.0;
  Tr101290Monitor monitor(settings);
  double arrival = 0;
  double last = 0;
  uint8_t packet[kTsPacketSize];
  for (size_t at = 0; at + 2 + kTsPacketSize <= size; at += 2 + kTsPacketSize) {
    const unsigned step = ((data[at] & 0x7Fu) << 8) | data[at + 1];
    arrival += step / 1000.0;
    memcpy(packet, data + at + 2, kTsPacketSize);
    if ((data[at] & 0x80u) == 0) packet[0] = kTsSyncByte;
    monitor.Feed(packet, arrival);
    if ((step & 0x3Fu) == 0x3Fu) monitor.Occurred(Tr101290::ContinuityCountError, arrival);
    // Now and then a look while nothing arrives, as the probe's thread takes.
    if ((step & 0x7Fu) == 0x40u) monitor.Waited(arrival + (step >> 7) / 100.0);
    Check(monitor.NowSeconds() >= last);
    last = monitor.NowSeconds();
  }
  monitor.Finish();
  for (size_t i = 0; i < kTr101290Count; ++i) {
    const Tr101290 indicator = Tr101290At(i);
    const Tr101290Tally& tally = monitor.Tally(indicator);
    Check(tally.Count == 0 || tally.FirstSeconds <= tally.LastSeconds);
    Check(Tr101290IsInterval(indicator) || tally.LongestSeconds < 0);
    Check(Tr101290Priority(indicator) >= 1 && Tr101290Priority(indicator) <= 3);
  }
  for (const ScrambledPid& pid : monitor.ScrambledPids()) Check(pid.Pid < kPidCount && pid.Packets > 0);
  return 0;
}
