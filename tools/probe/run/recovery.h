// Re-tunes in place when the signal is lost (RetunePolicy says when), in
// the host's order: Quorvel_Stop, Quorvel_Tune with the same parameters, a
// bounded wait for the lock, Quorvel_Start. Each re-tune is a seam in the
// stream (the checks start afresh after it), one line of the event log when
// its result is known, and one record of the run's re-tunes.
#pragma once

#include <optional>

#include "tools/probe/record/run_facts.h"
#include "tools/probe/run/plugin_api.h"
#include "tools/probe/run/probe_options.h"
#include "tools/probe/run/probe_steps.h"
#include "tools/probe/run/retune_policy.h"
#include "tools/probe/run/tr101290_capture.h"

struct RecoveryStep {
  bool Retuned = false;            // a re-tune was made: the helper's figures are old
  std::optional<CaptureEnd> End;  // the capture ends (given up, or a stop asked for)
};

class Recovery {
 public:
  // capture: Quorvel_Start's owner; measures: told of each seam (may be
  // null); log: the run's re-tunes.
  Recovery(const PluginApi& plugin, const ProbeOptions& options, StartedCapture* capture,
           Tr101290Capture* measures, RetuneLog* log);
  bool On() const { return Policy.On(); }
  // A status sample's lock.
  void Sample(double seconds, LockState lock) { Policy.Sample(seconds, lock); }
  // At each look at the helper's timing: notes the data back after a
  // re-tune or its failure, and re-tunes when one is due.
  RecoveryStep Check(const ProbeDeliveryTiming& timing);

 private:
  RecoveryStep Retune(RetuneCause cause, double seconds);
  // The open re-tune's result, known at seconds: logged and recorded.
  void Close(RetuneOutcome outcome, double seconds);
  std::optional<CaptureEnd> Failed(RetuneOutcome outcome, double seconds);

  const PluginApi& Plugin;
  StartedCapture* Capture;
  Tr101290Capture* Measures;
  RetuneLog* Log;
  double LockSeconds;  // the wait for the lock
  RetunePolicy Policy;
  RetuneRecord Open;  // the re-tune whose result is not known yet
};
