/*
 * Keeps an outage as a few times and a failure count, from which the next re-tune follows. Sample
 * notes when the lock went; Due measures that and the last block from WatchFrom, and also judges a
 * restarted re-tune that stays silent. Begin, NoLock, Restarted and DataBack move WatchFrom, so
 * they must be called as things happen.
 */
#include "tools/probe/run/retune_policy.h"

#include <math.h>

void RetunePolicy::Sample(double seconds, LockState lock) {
  // A line without a lock word tells nothing either way.
  if (lock == LockState::Locked) {
    UnlockedSince = -1;
  } else if ((lock == LockState::NoLock || lock == LockState::NoSignal) && UnlockedSince < 0) {
    UnlockedSince = seconds;
  }
}

bool RetunePolicy::Due(double seconds, double lastData, RetuneCause* cause) {
  FailedByDue = false;
  if (!On()) return false;
  if (Awaiting) {
    if (seconds - WatchFrom < fmax(Settings.After, Settings.DataWait)) return false;
    // Locked, restarted, and still nothing.
    Failed(seconds);
    FailedByDue = true;
    return false;
  }
  if (FailedInARow > 0) {
    if (lastData > WatchFrom) {
      // The data came back by itself.
      FailedInARow = 0;
      PauseBefore = 0;
    } else {
      *cause = RetuneCause::NoData;
      return seconds >= NextAt;
    }
  }
  // Silence before the last restart does not count: with WatchFrom 100, lastData 90 and After 15,
  // this watchdog runs out at 115, not 105.
  const double quietFrom = fmax(lastData, WatchFrom);
  if (UnlockedSince >= 0 && seconds - fmax(UnlockedSince, WatchFrom) >= Settings.After) {
    *cause = RetuneCause::NoLock;
    return true;
  }
  if (seconds - quietFrom >= Settings.After) {
    *cause = RetuneCause::NoData;
    return true;
  }
  return false;
}

double RetunePolicy::Begin(double seconds) {
  WatchFrom = seconds;
  Awaiting = false;
  return FailedInARow > 0 ? PauseBefore : 0;
}

void RetunePolicy::Failed(double seconds) {
  Awaiting = false;
  // Raised before the pause is worked out, so the first failure uses exponent 0; with MaxWait 60
  // the seventh would give 64 and is cut to 60.
  ++FailedInARow;
  // 1, 2, 4 ... seconds, up to the longest pause.
  PauseBefore = fmin(ldexp(1.0, FailedInARow > 30 ? 30 : FailedInARow - 1), Settings.MaxWait);
  NextAt = seconds + PauseBefore;
  WatchFrom = seconds;
}

void RetunePolicy::NoLock(double seconds) { Failed(seconds); }

void RetunePolicy::Restarted(double seconds) {
  WatchFrom = seconds;
  Awaiting = true;
  UnlockedSince = -1;
}

void RetunePolicy::DataBack(double seconds) {
  WatchFrom = seconds;
  Awaiting = false;
  FailedInARow = 0;
  PauseBefore = 0;
}
