// What the probe prints while capturing and at the end.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/probe/probe_helper.h"
#include "tools/probe/status_figures.h"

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

// Why the capture ended.
enum class CaptureEnd { NotStarted, TimeOver, Stopped, EndOfStream, OutputFailed, ReaderClosed };

// Everything one run found out, for the JSON summary and the plot.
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
  bool Captured = false;  // the figures below are valid
  std::unique_ptr<ProbeStreamReport> Report;
  CaptureTiming Timing;
  CaptureEnd End = CaptureEnd::NotStarted;
  std::vector<StatusSample> Samples;
  std::string Result;  // the text after "Result:", or the failure message
  int ExitStatus = 0;
  std::vector<std::string> Warnings;  // each also said on standard error
};

// The capability flags of the description in words, e.g. "satellite tuner,
// DiSEqC switch inputs 1-4".
std::string DescribeFlags(int32_t flags);

void PrintSummary(FILE* out, const ProbeStreamReport& report, const CaptureTiming& timing,
                  const SignalFigures& lastSignal);

// JSON, one object on one line: a status sample, and the whole run.
std::string JsonSample(const StatusSample& sample);
std::string JsonSummary(const RunFacts& facts);

// Null when the stream arrived complete; otherwise what was wrong.
const char* CaptureProblem(const ProbeStreamReport& report);
