// What the capture step found, as the verdict and the run's facts take it.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/record/run_facts.h"
#include "tools/probe/run/probe_verdict.h"
#include "tools/ts/psi_reader.h"

// The helper's figures of a capture.
struct HelperFigures {
  std::unique_ptr<ProbeStreamFigures> Stream;
  ProbeOutputState Writer;
  ProbeDeliveryTiming Delivery;
};

// What the capture found: whether the plug-in started and stopped, whether
// the output holds everything, and what was seen meanwhile.
struct CaptureFound {
  Verdict Outcome;  // failed: the output could not be made
  bool Started = false;
  bool Stopped = false;
  bool Written = false;
  std::string Output;  // where the stream went; empty: nowhere
  std::string Pids;
  std::unique_ptr<PsiReader> Tables;  // the programmes, read during the capture
  CaptureFacts Seen;
  CaptureEnd End = CaptureEnd::NotStarted;
  CaptureTiming Timing;
  int64_t EndedMs = 0;
  bool HaveTr101290 = false;
  Tr101290Results Tr101290;
};
