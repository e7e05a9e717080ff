// The probe's command line.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/probe/report/tr101290_report.h"
#include "tools/probe/run/alarm_watch.h"

// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): one per run, fields in the help's order
struct ProbeOptions {
  int32_t DeviceId = 0;
  bool DeviceGiven = false;  // -d on the command line: a channel's device does not replace it
  double Seconds = 5;      // 0: until stopped (Ctrl-C) or the end of the stream
  std::string OutputPath;  // empty: the stream is checked, not kept; "-": standard output
  bool Silent = false;     // -s
  bool NoSilent = false;   // --no-silent: the plug-in's messages even when unattended
  std::string PluginPath;  // empty: beside the probe
  std::string DriverPath;  // empty: the plug-in finds the driver itself
  int32_t StreamId = -1;
  bool StreamGiven = false;  // --stream on the command line
  std::vector<uint8_t> DiseqcCommand;  // --diseqc: sent before the tune; empty: none
  std::vector<uint8_t> WantedPids;  // empty: every PID; else one flag per PID
  std::string PidsText;             // --pids as given
  std::string JsonPath;             // empty: none; "-": standard output
  bool JsonLines = false;           // a JSON object per second as well
  std::string PlotPath;             // empty: none
  double ReceiveTimeout = 0;        // end the capture after this long without data; 0: never
  double LockTimeout = 0;           // wait this long for the lock after the tune; 0: no wait
  double PidTimeout = 5;            // --pid-timeout: TR 101 290's PID_error
  double RetuneAfter = 0;     // re-tune after this long without lock or data; 0: never
  double RetuneMaxWait = 60;  // the longest pause between failed re-tunes
  int32_t GiveUpAfter = 0;    // end the run after this many failed re-tunes in a row; 0: never
  Tr101290FailOn FailOn;            // --fail-on: the indicators that fail the run
  bool List = false;
  std::string ChannelsPath;  // --channels: a channel file (channel_file.h)
  std::string ChannelName;   // --channel: tune that channel of the file
  bool ListChannels = false;
  int32_t ProgramNumber = -1;  // --program: write only this programme; -1: none
  std::string ServiceName;     // --service: write only the programme of this service
  // A rotated -o FILE: a new file before one would pass MaxFileBytes or
  // after MaxFileSeconds (0: no such limit); the newest MaxFiles stay (0:
  // all); MinFreeBytes free before each new file (0: not asked).
  uint64_t MaxFileBytes = 0;
  double MaxFileSeconds = 0;
  uint32_t MaxFiles = 0;
  uint64_t MinFreeBytes = 0;
  // --metrics [ADDR:]PORT: the endpoint; MetricsPort -1: none, 0: a free port.
  std::string MetricsAddress = "127.0.0.1";
  int32_t MetricsPort = -1;
  std::string MetricsFile;   // --metrics-file: empty: none
  double MetricsLinger = 0;  // --metrics-linger: serve the final figures this long at most
  AlarmSettings Alarms;      // --alarm-raise, --alarm-clear, --alarm-bitrate, --alarm-snr
  std::string TuningArguments;  // the rest of the command line, joined by blanks
  bool Help = false;
  bool Version = false;  // --version: print the probe's version and stop
};

// A re-tune waits this long for the lock when --lock-timeout is not given.
constexpr double kRetuneLockWait = 10;

// Parses argv; false with a message in error on a bad command line.
// stdoutIsTerminal: standard output is a terminal, where -o - is refused.
bool ParseProbeOptions(int argc, char** argv, bool stdoutIsTerminal, ProbeOptions* options,
                       std::string* error);

// --program or --service asked for one programme.
bool ProgrammeAsked(const ProbeOptions& options);

// "0,0x11,0x100-0x1FF": one flag per PID in wanted (kPidCount of them).
bool ParsePidList(const char* text, std::vector<uint8_t>* wanted);

extern const char kProbeUsage[];
