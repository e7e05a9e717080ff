// What the capture loop does with each status sample besides showing it:
// the alarms are looked at, and the figures of the moment go to the
// metrics. The alarms' raises and clears go to the caller to show.
#pragma once

#include <stdint.h>

#include <vector>

#include "tools/probe/record/live_figures.h"
#include "tools/probe/run/alarm_watch.h"
#include "tools/probe/run/metrics_out.h"
#include "tools/probe/run/tr101290_capture.h"

// What the helper says at one moment: the stream's figures, the output's
// state and the delivery's timing, read together.
struct HelperNow {
  ProbeStreamFigures Stream;
  ProbeOutputState Output;
  ProbeDeliveryTiming Timing;
};

class LiveWatch {
 public:
  // measures: the TR 101 290 monitor (may be null); metrics: where the
  // figures go (may be null).
  LiveWatch(const AlarmSettings& settings, Tr101290Capture* measures, MetricsOut* metrics);

  // A sample that ends a status interval (last: the one before): the
  // alarms' changes, in the order of Alarm.
  std::vector<AlarmChange> Interval(const StatusSample& sample, const StatusSample& last);
  // The figures of the moment (now: the helper's), to the metrics.
  void Publish(const HelperNow& now, const CaptureFacts& facts);

 private:
  AlarmWatch Alarms;
  Tr101290Capture* Measures;
  MetricsOut* Metrics;
  uint64_t Counts[kTr101290Count] = {};  // the TR 101 290 counts at the last interval's end
};
