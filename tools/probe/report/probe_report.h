// What the probe prints while capturing and at the end.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/helper/status_figures.h"
#include "tools/probe/report/files_report.h"
#include "tools/probe/report/tr101290_report.h"
#include "tools/probe/run/tr101290_capture.h"
#include "tools/ts/psi_reader.h"

struct CaptureTiming {
  double WallSeconds = 0;  // from Quorvel_Start to Quorvel_Stop
  double CpuSeconds = 0;   // of the whole process over the same span
};

// One status poll of the capture (once a second).
struct StatusSample {
  double ElapsedSeconds = 0;
  uint64_t Bytes = 0;
  double BitsPerSecond = 0;  // over the interval since the previous sample
  SignalFigures Signal;
};

// Why the capture ended. NoData: nothing came for the --receive-timeout.
enum class CaptureEnd {
  NotStarted,
  TimeOver,
  Stopped,
  EndOfStream,
  OutputFailed,
  ReaderClosed,
  NoData,
  ProgrammeMissing,  // the PAT is complete and lacks the programme asked for
};

// What the capture loop saw as it went: the status samples, the lock and
// the event log.
struct CaptureFacts {
  int64_t StartedMs = 0;  // wall-clock time the elapsed times count from
  Tr101290Capture* Measures = nullptr;  // told the checker's findings; null: none
  std::vector<StatusSample> Samples;
  LockTracker Lock;
  std::vector<CaptureEvent> Events;  // the first kKeptEvents of the log
  uint64_t EventCount = 0;           // lines of the log
};

// Everything one run found out, for the summary, the JSON and the plot;
// made from the results of the run's steps once they are over.
struct RunFacts {
  std::string Plugin;  // the plug-in and its version
  std::string Source;
  int32_t DeviceId = 0;
  std::string Device;  // empty: not started
  int32_t Flags = 0;
  bool Silent = false;
  std::string TuningArguments;  // as given, or as typed at the tune prompt
  int32_t StreamId = -1;        // the stream selected at the tune, -1 none
  std::string Tuned;
  std::string Output;
  std::string Pids;
  std::string Channel;               // --channel, as the channel file names it
  std::unique_ptr<PsiReader> Tables;  // the programmes, read during the capture
  bool HaveTr101290 = false;  // Tr101290 holds the results
  Tr101290Results Tr101290;
  int32_t ProgrammeWritten = -1;      // --program, --service: the programme found
  bool Captured = false;  // the figures below are valid
  std::unique_ptr<ProbeStreamFigures> Stream;  // the helper's figures
  ProbeOutputState Writer;
  OutputFileFacts Files;  // a rotated output's
  ProbeDeliveryTiming Delivery;
  CaptureTiming Timing;
  CaptureEnd End = CaptureEnd::NotStarted;
  std::vector<StatusSample> Samples;
  // Wall-clock time (milliseconds since 1970) of the capture's start, from
  // which every elapsed time counts, and of its end.
  int64_t StartedMs = 0;
  int64_t EndedMs = 0;
  double LockedAfter = -1;  // --lock-timeout: seconds the lock took; -1 not waited
  LockTracker Lock;
  std::vector<CaptureEvent> Events;  // the first kKeptEvents of the log
  uint64_t EventCount = 0;           // lines of the log
  std::string Result;  // the text after "Result:", or the failure message
  int ExitStatus = 0;
  std::vector<std::string> Warnings;  // each also said on standard error
};

// The capability flags of the description in words, e.g. "satellite tuner,
// DiSEqC switch inputs 1-4".
std::string DescribeFlags(int32_t flags);

// The summary of a capture (facts.Stream holds its figures), from its
// start to its end on the wall clock.
void PrintSummary(FILE* out, const RunFacts& facts);

// An event of the log in words: "continuity error, PID 0x0101, 3 times",
// "5 packets lost", "data gap of 1.20 s".
std::string DescribeEvent(const CaptureEvent& event);
// "Event:       1.52 s  14:03:07  continuity error, PID 0x0101"
std::string FormatEventLine(const CaptureEvent& event, int64_t startedMs);

// The kinds of damage the stream shows, e.g. "packets lost, continuity
// errors"; empty when it arrived whole (or nothing arrived).
std::string StreamDamage(const ProbeStreamFigures& stream, const ProbeOutputState& writer);
// What happened to an intact stream on its way, e.g. "data gaps: 1, lock
// lost: 1, blocks after stop: 3"; empty when nothing did.
std::string CaptureNotes(const ProbeStreamFigures& stream, const ProbeDeliveryTiming& delivery,
                         const LockTracker& lock);
