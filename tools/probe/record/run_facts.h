// The record of one run: what the capture loop saw as it went, and
// everything the run found out. The summary, the JSON and the plot only show
// what is here; nothing in it is worked out twice.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/helper/status_figures.h"
#include "tools/probe/record/alarm_facts.h"
#include "tools/probe/record/output_file_facts.h"
#include "tools/probe/record/sample_history.h"
#include "tools/probe/record/tr101290_results.h"
#include "tools/ts/psi_reader.h"

struct CaptureTiming {
  double WallSeconds = 0;  // from Quorvel_Start to Quorvel_Stop
  double CpuSeconds = 0;   // of the whole process over the same span
};

// The bitrate received: bytes over the seconds they took; 0 for none.
double ReceivedBitsPerSecond(uint64_t bytes, double seconds);

// One re-tune in place: Quorvel_Stop, Quorvel_Tune, the wait for the lock,
// Quorvel_Start. Times on the capture's clock.
struct RetuneRecord {
  double AtSeconds = 0;  // when it began
  RetuneCause Cause = RetuneCause::NoLock;
  double WaitedSeconds = 0;  // the pause after the failed one before it; 0 after none
  double LockedAfter = -1;   // from its beginning to the lock; below 0: no lock
  double DataAfter = -1;     // from its beginning to the first block; below 0: none
  // How long it took: to the first block, or until it was known to have
  // failed (no lock in the wait, or no data before the next was due).
  double TookSeconds = 0;
  bool Failed() const { return DataAfter < 0; }
};
// The re-tunes kept for the JSON (the last ones); the count goes on.
enum : size_t { kKeptRetunes = 1000 };

// The re-tunes of a run.
struct RetuneLog {
  std::vector<RetuneRecord> Last;  // the last kKeptRetunes, in order
  uint64_t Count = 0;
  uint64_t Failed = 0;
  uint64_t ByCause[2] = {};  // by RetuneCause
  // Keeps the record, dropping the oldest kept beyond the bound.
  void Add(const RetuneRecord& record);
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
  GaveUp,            // --give-up-after: that many re-tunes in a row failed
};

// What the capture loop saw as it went: the status samples, the lock and
// the event log.
struct CaptureFacts {
  int64_t StartedMs = 0;  // wall-clock time the elapsed times count from
  SampleHistory Samples;
  LockTracker Lock;
  RetuneLog Retunes;
  EventHistory Events;
  AlarmLog Alarms;
};

// Everything one run found out, for the summary, the JSON and the plot;
// made from the results of the run's steps once they are over.
struct RunFacts {
  std::string Plugin;  // the plug-in and its version
  std::string PluginVersion;  // its version alone; empty: none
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
  std::string MetricsUrl;            // --metrics: where they are served; empty: not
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
  SampleHistory Samples;
  // Wall-clock time (milliseconds since 1970) of the capture's start, from
  // which every elapsed time counts, and of its end.
  int64_t StartedMs = 0;
  int64_t EndedMs = 0;
  double LockedAfter = -1;  // --lock-timeout: seconds the lock took; -1 not waited
  LockTracker Lock;
  RetuneLog Retunes;
  EventHistory Events;
  AlarmLog Alarms;
  std::string Result;  // the text after "Result:", or the failure message
  int ExitStatus = 0;
  std::vector<std::string> Warnings;  // each also said on standard error
};
