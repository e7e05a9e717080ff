/*
 * Carries out the re-tunes that the policy calls for and records how each one ended. Check runs at
 * each look at the timing: it first settles the re-tune still open, then asks whether another is
 * due and, if so, hands over to Retune. Retune restarts the capture and either closes the record
 * at once or leaves it open until a later Check sees data or a failure. All times are seconds on
 * the helper's capture clock.
 */
#include "tools/probe/run/recovery.h"

#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/run/probe_capture.h"

namespace {

double CaptureSeconds() {
  ProbeDeliveryTiming timing;
  ProbeHelperTiming(&timing);
  return timing.Seconds;
}

RetuneSettings SettingsOf(const ProbeOptions& options, double lockWait) {
  RetuneSettings settings;
  settings.DataWait = lockWait;
  settings.After = options.RetuneAfter;
  settings.MaxWait = options.RetuneMaxWait;
  settings.GiveUpAfter = options.GiveUpAfter;
  return settings;
}

}  // namespace

// LockSeconds is declared before Policy, so it is already set when Policy's initialiser reads it;
// keep that order in the class.
Recovery::Recovery(const PluginApi& plugin, const ProbeOptions& options, StartedCapture* capture,
                   Tr101290Capture* measures, RetuneLog* log)
    : Plugin(plugin), Capture(capture), Measures(measures), Log(log),
      LockSeconds(options.LockTimeout > 0 ? options.LockTimeout : kRetuneLockWait),
      Policy(SettingsOf(options, LockSeconds)) {}

RecoveryStep Recovery::Check(const ProbeDeliveryTiming& timing) {
  RecoveryStep step;
  if (!Policy.On()) return step;
  const double now = timing.Seconds;
  // Settled before Due is asked. A re-tune at 100 s whose first block came at 103.5 s gets
  // DataAfter 3.5; a negative FirstBlockAfterSeam means no block yet.
  if (Policy.AwaitingData() && timing.FirstBlockAfterSeam >= 0) {
    const double back = timing.FirstBlockAfterSeam;
    Policy.DataBack(back);
    Open.DataAfter = back - Open.AtSeconds;
    Close(RetuneOutcome::DataBack, back);
  }
  // At 50 s with a last block 12 s old this gives 38; with no block so far it counts from 0.
  const double lastData =
      timing.LastBlockAgeSeconds >= 0 ? now - timing.LastBlockAgeSeconds : 0;
  RetuneCause cause = RetuneCause::NoData;
  const bool due = Policy.Due(now, lastData, &cause);
  // The failed re-tune must be closed here, because Retune below overwrites Open.
  if (Policy.JudgedFailed()) {
    step.End = Failed(RetuneOutcome::NoData, now);
    if (step.End) return step;
  }
  if (!due) return step;
  // Without data, the tuner's own word tells whether it is the lock.
  const LockState lock = LockNow(Plugin);
  if (lock == LockState::NoLock || lock == LockState::NoSignal) cause = RetuneCause::NoLock;
  return Retune(cause, now);
}

RecoveryStep Recovery::Retune(RetuneCause cause, double seconds) {
  RecoveryStep step;
  step.Retuned = true;
  Open = RetuneRecord{};
  Open.AtSeconds = seconds;
  Open.Cause = cause;
  Open.WaitedSeconds = Policy.Begin(seconds);
  Capture->Stop();
  const bool tuned = Plugin.Tune() != 0;
  double waited = 0;
  const LockWait wait =
      tuned ? WaitForLock(Plugin, LockSeconds, &waited, LockWaitLines::Quiet) : LockWait::TimedOut;
  // Read before the restart, so LockedAfter leaves out the time Start takes.
  const double waitEnded = CaptureSeconds();
  // The next block begins a new stretch, whatever the lock: nothing is
  // compared across the outage.
  ProbeHelperSeam();
  if (Measures != nullptr) Measures->Seam();
  // Started again whatever the wait gave, so the capture's owner again has a stop to make at the
  // end.
  Capture->Start();
  const double now = CaptureSeconds();
  if (wait == LockWait::Stopped) {
    Close(RetuneOutcome::NoLock, now);
    step.End = CaptureEnd::Stopped;
  } else if (wait == LockWait::Locked) {
    Open.LockedAfter = waitEnded - seconds;
    // The record stays open here: a lock alone is no success until data arrives.
    Policy.Restarted(now);
  } else {
    // The policy hears of the failure first, since Failed then asks it whether to give up.
    Policy.NoLock(now);
    step.End = Failed(RetuneOutcome::NoLock, now);
  }
  return step;
}

std::optional<CaptureEnd> Recovery::Failed(RetuneOutcome outcome, double seconds) {
  Close(outcome, seconds);
  if (Policy.GiveUp()) return CaptureEnd::GaveUp;
  return std::nullopt;
}

void Recovery::Close(RetuneOutcome outcome, double seconds) {
  Open.TookSeconds = seconds - Open.AtSeconds;
  Log->Add(Open);
  CaptureEvent event;
  event.Seconds = seconds;
  event.Kind = EventKind::Retune;
  event.Count = 1;
  event.Length = Open.TookSeconds;
  event.Cause = Open.Cause;
  event.Outcome = outcome;
  event.Began = Open.AtSeconds;
  ProbeHelperAddEvent(&event);
}
