// How a run ends: the exit statuses, the verdict on a capture and its
// result line, said in one place.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/probe/run/probe_options.h"
#include "tools/ts/psi_reader.h"

enum ExitStatus : int {
  kExitOk = 0,
  kExitStreamDamaged = 1,
  kExitUsage = 2,
  kExitNotLoaded = 3,
  kExitNoDevice = 4,
  kExitTuneFailed = 5,
  kExitNoData = 6,
  kExitOutput = 7,
  kExitNoDataFor = 8,  // --receive-timeout
  kExitNoLock = 9,     // --lock-timeout
  kExitGaveUp = 10,    // --give-up-after
};

// How a run ended, said in one place (Say) and kept in the JSON.
struct Verdict {
  int Status = kExitOk;
  // The text after "Result:" of a capture that was judged; empty when the
  // run ended before.
  std::string Result;
  // Said on standard error; empty: nothing to say.
  std::string Message;

  // A step's verdict that ends the run.
  bool Failed() const { return Status != kExitOk; }
};

// A step that failed before a capture could be judged. Inline, so that the
// static analyser sees that a step returning one has failed.
inline Verdict Failure(int status, const std::string& message) {
  Verdict verdict;
  verdict.Status = status;
  verdict.Message = message;
  return verdict;
}
// A capture judged failed: "FAILED, " and why.
inline Verdict FailedCapture(int status, const std::string& why) {
  Verdict verdict;
  verdict.Status = status;
  verdict.Result = "FAILED, " + why;
  return verdict;
}
// The result line on the report, the message on standard error.
void Say(const Verdict& verdict);
// Said at once; the step's result keeps it for the JSON.
void SayWarning(const std::string& warning);

struct CaptureFound;
struct HelperFigures;

// The verdict on a capture: the stream's, then the programme asked for and
// the indicators of --fail-on, which fail a run that is otherwise OK.
Verdict Judge(const ProbeOptions& options, const CaptureFound& capture,
              const HelperFigures& figures);

// The programme --program or --service asked for, as the tables name it;
// -1 when none was asked for or it is not there.
int32_t ProgrammeFound(const ProbeOptions& options, const PsiReader* tables);
