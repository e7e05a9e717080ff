// When the probe's alarms are raised and cleared: each alarm's condition
// is looked at once per status interval; an alarm is raised once its
// condition has held for the raise time, and cleared once the condition
// has been absent for the clear time. Pure: the capture loop gives the
// conditions and shows the changes.
#pragma once

#include <vector>

#include "tools/probe/record/alarm_facts.h"
#include "tools/probe/record/run_facts.h"

static_assert(kAlarmCount == 7, "one -1 per alarm in AlarmWatch::Since");

struct AlarmSettings {
  double RaiseAfter = 0;   // --alarm-raise
  double ClearAfter = 10;  // --alarm-clear: the usual "error timeout" of monitors
  // --alarm-bitrate MIN:MAX in Mbit/s; below 0: that bound not asked.
  double BitrateMinMbps = -1;
  double BitrateMaxMbps = -1;
  bool HaveSnrMin = false;  // --alarm-snr
  double SnrMinDb = 0;
};

// The conditions of one status interval, ending with sample (last: the
// sample before it). p1, p2: a TR 101 290 error of that priority came in
// the interval.
struct AlarmInputs {
  const StatusSample* Sample = nullptr;
  const StatusSample* Last = nullptr;
  bool Tr101290P1 = false;
  bool Tr101290P2 = false;
};
void AlarmConditions(const AlarmSettings& settings, const AlarmInputs& inputs,
                     bool holds[kAlarmCount]);

class AlarmWatch {
 public:
  explicit AlarmWatch(const AlarmSettings& settings);
  // The conditions at seconds (on the capture's clock, rising): the
  // alarms raised and cleared, in the order of Alarm.
  std::vector<AlarmChange> Update(double seconds, const bool holds[kAlarmCount]);
  const AlarmSettings& Settings() const { return Given; }

 private:
  AlarmSettings Given;
  bool Raised[kAlarmCount] = {};
  double RaisedAt[kAlarmCount] = {};
  // Not raised: since when the condition has held; raised: since when it
  // has been absent. Below 0: not since any time.
  double Since[kAlarmCount] = {-1, -1, -1, -1, -1, -1, -1};
};
