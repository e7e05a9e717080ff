// When the probe re-tunes in place, and when it gives up. Two watchdogs,
// timed apart: the tuner has reported no lock for the --retune-after
// seconds, or no data has come for that long (a card that keeps its lock
// and delivers nothing). After a re-tune that failed, the next comes after
// 1, 2, 4 ... seconds, up to --retune-max-wait; data back starts the pauses
// again at 1. Pure: every time is on the capture's clock, given by the caller.
#pragma once

#include <stdint.h>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/helper/status_figures.h"

struct RetuneSettings {
  double After = 0;      // 0: never re-tune
  double MaxWait = 60;   // the longest pause after a failed re-tune
  int32_t GiveUpAfter = 0;  // failed re-tunes in a row that end the run; 0: never
  // After a re-tune has locked, the first block may take as long as the
  // lock might have (a slow card, a loaded machine): it fails when none has
  // come for the longer of this and After.
  double DataWait = 0;
};

class RetunePolicy {
 public:
  explicit RetunePolicy(const RetuneSettings& settings) : Settings(settings) {}
  bool On() const { return Settings.After > 0; }

  // A status sample's lock (once a second).
  void Sample(double seconds, LockState lock);
  // Whether a re-tune is due at seconds, the last block having come at
  // lastData (the start of the capture when none has): a watchdog has run
  // out, or the pause after a failed re-tune is over while the outage goes
  // on. *cause: which watchdog; after a failed re-tune, NoData (the caller
  // asks the tuner whether it is the lock).
  bool Due(double seconds, double lastData, RetuneCause* cause);
  // A re-tune begins at seconds; returns the pause that came before it (0
  // when the one before brought the data back, or there was none).
  double Begin(double seconds);
  // Its wait for the lock ended at seconds without one: it failed.
  void NoLock(double seconds);
  // It locked and restarted the capture at seconds; it has succeeded once a
  // block comes (DataBack), and failed when none has come for the longer of
  // After and DataWait (Due judges it; JudgedFailed tells).
  void Restarted(double seconds);
  // The first block after the re-tune came: the pauses start again at 1.
  void DataBack(double seconds);
  // A restarted re-tune that got no data is judged failed by Due; this
  // tells whether the last call to Due did so (before its next re-tune).
  bool JudgedFailed() const { return FailedByDue; }
  // The re-tune under way has failed and that makes GiveUpAfter in a row.
  bool GiveUp() const {
    return Settings.GiveUpAfter > 0 && FailedInARow >= Settings.GiveUpAfter;
  }
  // Waiting for the first block after a restart.
  bool AwaitingData() const { return Awaiting; }

 private:
  void Failed(double seconds);

  RetuneSettings Settings;
  double UnlockedSince = -1;  // the first sample of the present loss; below 0: locked
  double WatchFrom = 0;       // the last restart: the watchdogs count from here at most
  bool Awaiting = false;
  bool FailedByDue = false;
  int32_t FailedInARow = 0;
  double NextAt = 0;       // after a failure: when the next is due
  double PauseBefore = 0;  // the pause that preceded the next
};
