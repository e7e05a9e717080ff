/*
 * Feeds each finished status interval to the alarms and passes the current figures on to the
 * metrics. Interval keeps the TR 101 290 counts from one call to the next, so it should be called
 * once per interval, in order of time; Publish leaves that state alone.
 */
#include "tools/probe/run/live_watch.h"

LiveWatch::LiveWatch(const AlarmSettings& settings, Tr101290Capture* measures,
                     MetricsOut* metrics)
    : Alarms(settings), Measures(measures), Metrics(metrics) {}

std::vector<AlarmChange> LiveWatch::Interval(const StatusSample& sample,
                                             const StatusSample& last) {
  AlarmInputs inputs;
  inputs.Sample = &sample;
  inputs.Last = &last;
  if (Measures != nullptr) {
    uint64_t counts[kTr101290Count];
    Measures->CountsNow(counts);
    for (size_t i = 0; i < kTr101290Count; ++i) {
      // The counts are running totals, so only a change means an error in this interval. A count
      // going from 3 to 5 sets its priority's flag once; staying at 5 sets nothing.
      if (counts[i] == Counts[i]) continue;
      const int priority = Tr101290Priority(Tr101290At(i));
      if (priority == 1) inputs.Tr101290P1 = true;
      if (priority == 2) inputs.Tr101290P2 = true;
      Counts[i] = counts[i];
    }
  }
  bool holds[kAlarmCount];
  AlarmConditions(Alarms.Settings(), inputs, holds);
  return Alarms.Update(sample.ElapsedSeconds, holds);
}

void LiveWatch::Publish(const HelperNow& now, const CaptureFacts& facts) {
  if (Metrics == nullptr) return;
  LiveFigures figures;
  figures.Running = true;
  figures.StartedMs = facts.StartedMs;
  figures.Seconds = now.Timing.Seconds;
  TakeHelperFigures(now.Stream, now.Output, now.Timing, &figures);
  TakeCaptureRecords(facts.Lock, facts.Retunes, facts.Samples, facts.Alarms, &figures);
  if (Measures != nullptr) Measures->CountsNow(figures.Tr101290Counts);
  // Divided by 8 to turn bits into bytes.
  figures.BytesPerSecond = ReceivedBitsPerSecond(figures.Bytes, figures.Seconds) / 8.0;
  Metrics->Show(figures);
}
