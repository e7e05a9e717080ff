/*
 * Turns the figures of one status interval into a yes or no per alarm, and those answers, interval
 * after interval, into raises and clears. AlarmConditions keeps nothing between calls, while
 * AlarmWatch::Update carries one timer and one raised flag per alarm. The two meet only in the
 * holds array, which is indexed by the value of Alarm.
 */
#include "tools/probe/run/alarm_watch.h"

void AlarmConditions(const AlarmSettings& settings, const AlarmInputs& inputs,
                     bool holds[kAlarmCount]) {
  const StatusSample& sample = *inputs.Sample;
  const SignalFigures& signal = sample.Signal;
  const double mbps = sample.BitsPerSecond / 1e6;
  // A tuner that does not say whether it is locked raises no no_lock.
  holds[static_cast<size_t>(Alarm::NoLock)] =
      signal.Lock == LockState::NoLock || signal.Lock == LockState::NoSignal;
  // Bytes is a running total, so an unchanged total means nothing arrived. Sample and Last are
  // both dereferenced unchecked and must be set.
  holds[static_cast<size_t>(Alarm::NoData)] = sample.Bytes == inputs.Last->Bytes;
  holds[static_cast<size_t>(Alarm::Tr101290P1)] = inputs.Tr101290P1;
  holds[static_cast<size_t>(Alarm::Tr101290P2)] = inputs.Tr101290P2;
  holds[static_cast<size_t>(Alarm::BitrateLow)] =
      settings.BitrateMinMbps >= 0 && mbps < settings.BitrateMinMbps;
  holds[static_cast<size_t>(Alarm::BitrateHigh)] =
      settings.BitrateMaxMbps >= 0 && mbps > settings.BitrateMaxMbps;
  // Without an SNR figure there is nothing to compare.
  holds[static_cast<size_t>(Alarm::SnrLow)] =
      settings.HaveSnrMin && signal.HaveSnrBer && signal.SnrDb < settings.SnrMinDb;
}

AlarmWatch::AlarmWatch(const AlarmSettings& settings) : Given(settings) {}

std::vector<AlarmChange> AlarmWatch::Update(double seconds, const bool holds[kAlarmCount]) {
  std::vector<AlarmChange> changes;
  for (size_t i = 0; i < kAlarmCount; ++i) {
    // Not raised, the condition is what counts; raised, its absence.
    const bool counting = Raised[i] ? !holds[i] : holds[i];
    if (!counting) {
      Since[i] = -1;
      continue;
    }
    // The first counting interval only starts the timer: with ClearAfter 10, a condition first
    // absent at 20 s clears at 30 s, and one return in between starts it over. A wait of 0 passes
    // at once.
    if (Since[i] < 0) Since[i] = seconds;
    const double wait = Raised[i] ? Given.ClearAfter : Given.RaiseAfter;
    if (seconds - Since[i] < wait) continue;
    AlarmChange change;
    change.Which = static_cast<Alarm>(i);
    change.Seconds = seconds;
    // Must come before RaisedAt is overwritten below.
    if (Raised[i]) change.RaisedFor = seconds - RaisedAt[i];
    RaisedAt[i] = seconds;
    Raised[i] = !Raised[i];
    Since[i] = -1;
    changes.push_back(change);
  }
  return changes;
}
