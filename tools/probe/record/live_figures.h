// The figures of a run at one moment, as the metrics show them: made once a
// second during the capture from the same records the run's facts are made
// of (the helper's, the capture loop's, the TR 101 290 monitor's), and once
// at the end from the run's facts themselves, so that the last metrics and
// the JSON agree on every counter. Times on the capture's clock.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/helper/status_figures.h"
#include "tools/probe/record/alarm_facts.h"
#include "tools/probe/record/run_facts.h"
#include "tools/ts/tr101290.h"

// What the run is: known before the capture starts.
struct LiveIdentity {
  std::string PluginVersion;  // "1.0.0.0"; empty: none
  std::string Device;         // the device's description; empty: not started
  int32_t DeviceId = 0;
  std::string Tuned;           // the tuner's text after the tune
  uint64_t FrequencyHertz = 0;  // read from it; 0: not given there
};

struct LiveFigures {
  LiveIdentity Identity;
  bool Running = false;        // between Quorvel_Start and Quorvel_Stop
  int64_t StartedMs = 0;       // wall clock of the capture's start; 0: not started
  double Seconds = 0;          // the capture's clock at this moment
  double LastDataSeconds = -1;  // when the last block came; below 0: none
  // Counters.
  uint64_t Packets = 0;
  uint64_t Bytes = 0;
  uint64_t ContinuityErrors = 0;
  uint64_t LostPackets = 0;      // by the packets' stamps
  uint64_t DuplicatePackets = 0;
  uint64_t OutOfOrderPackets = 0;  // by the packets' stamps
  uint64_t SyncLosses = 0;
  uint64_t SyncByteErrors = 0;
  uint64_t TransportErrors = 0;
  uint64_t DataGaps = 0;
  uint64_t LockLosses = 0;
  uint64_t Retunes = 0;
  uint64_t WrittenBytes = 0;
  uint64_t FilesStarted = 0;
  uint64_t Tr101290Counts[kTr101290Count] = {};
  // Gauges: the last status sample's signal; the bitrate received.
  bool HaveSample = false;
  SignalFigures Signal;
  double BytesPerSecond = 0;  // bytes received over the capture's seconds so far
  bool AlarmRaised[kAlarmCount] = {};
  uint64_t AlarmsRaised[kAlarmCount] = {};
};

// The frequency at the start of the tuner's text ("11954MHz, H/L, ...",
// "474.000MHz, BW: 8MHz", "330.000 MHz, ..."), in hertz; 0 when it does not
// begin with one.
uint64_t TunedFrequencyHertz(const std::string& tuned);

// The helper's part: the stream's, the output's and the delivery's figures.
void TakeHelperFigures(const ProbeStreamFigures& stream, const ProbeOutputState& output,
                       const ProbeDeliveryTiming& timing, LiveFigures* figures);
// The capture loop's part: the lock's losses, the re-tunes, the last
// status sample's signal, and the alarms.
void TakeCaptureRecords(const LockTracker& lock, const RetuneLog& retunes,
                        const SampleHistory& samples, const AlarmLog& alarms,
                        LiveFigures* figures);

// The figures of a run that is over, from its facts.
LiveFigures FinalFigures(const LiveIdentity& identity, const RunFacts& facts);
