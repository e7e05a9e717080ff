// probe: a stand-in for the host. It loads the plug-in and drives it in the
// host's order (description, init, command line, tune dialog, tune, start,
// status once a second, stop, de-init), checks and optionally keeps the
// stream, and says whether it arrived complete.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/helper/wall_clock.h"
#include "tools/probe/os/probe_os.h"
#include "tools/probe/os/probe_version.h"
#include "tools/probe/report/probe_json.h"
#include "tools/probe/report/probe_plot.h"
#include "tools/probe/report/probe_report.h"
#include "tools/probe/report/programme_report.h"
#include "tools/probe/report/whole_file.h"
#include "tools/probe/run/channel_file.h"
#include "tools/probe/run/driver_peek.h"
#include "tools/probe/run/capture_found.h"
#include "tools/probe/run/output_files.h"
#include "tools/probe/run/plugin_api.h"
#include "tools/probe/run/probe_capture.h"
#include "tools/probe/run/probe_console.h"
#include "tools/probe/run/probe_options.h"
#include "tools/probe/run/probe_steps.h"
#include "tools/probe/run/probe_verdict.h"
#include "tools/probe/run/live_watch.h"
#include "tools/probe/run/metrics_out.h"
#include "tools/probe/run/recovery.h"

namespace {

// The host's text buffers: the plug-in writes at most 128 bytes into the
// status ones; the description may be longer.
enum : size_t { kTextBuffer = 512 };

const char kStopRefused[] = "Quorvel_Stop returned 0";

struct HostRecord {
  SourceContext Context{};
  HostRecord() { ProbeInitHostLock(&Context.HostLock); }
  ~HostRecord() { ProbeDestroyHostLock(&Context.HostLock); }
  // The one owner of the lock.
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;
};

HelperFigures ReadHelperFigures() {
  HelperFigures figures;
  figures.Stream = std::make_unique<ProbeStreamFigures>();
  ProbeHelperStream(figures.Stream.get());
  ProbeHelperOutput(&figures.Writer);
  ProbeHelperTiming(&figures.Delivery);
  return figures;
}

// --diseqc: the command goes to the plug-in as the probe's host passes raw
// commands, its address and its length in bytes; the plug-in hands both on
// to the driver's SendDiseqCmd unread.
void SendDiseqcCommand(const PluginApi& plugin, const std::vector<uint8_t>& command) {
  std::string bytes;
  for (const uint8_t byte : command) {
    char hex[4];
    snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(byte));
    bytes += hex;
  }
  const int32_t answer = plugin.SendDiSEqC(reinterpret_cast<intptr_t>(command.data()),
                                           static_cast<intptr_t>(command.size()));
  if (answer != 0) {
    ReportPrint("DiSEqC:   %s sent, answer %d\n", bytes.c_str(), static_cast<int>(answer));
  } else {
    ReportPrint("DiSEqC:   %s not sent (the driver lacks SendDiseqCmd or refused it)\n",
                bytes.c_str());
  }
}

// Loads the plug-in, or says why not.
Verdict LoadThePlugin(const ProbeOptions& options, PluginApi* plugin) {
  const std::string folder = ProbeExecutableFolder();
  if (!options.DriverPath.empty()) {
    // Loaded first, the driver is the one the plug-in's search finds.
    std::string reason;
    if (ProbeLoadLibrary(options.DriverPath.c_str(), &reason) == nullptr) {
      return Failure(kExitNotLoaded, "no driver: " + options.DriverPath + ": " + reason);
    }
  }
  const std::string pluginPath =
      options.PluginPath.empty() ? folder + kProbePluginFile : options.PluginPath;
  std::string error;
  switch (LoadPlugin(pluginPath, plugin, &error)) {
    case PluginLoadResult::Loaded:
      return Verdict{};
    case PluginLoadResult::NoDriver:
      return Failure(kExitNotLoaded,
                     std::string("no driver: the plug-in could not bind the tuner driver ") +
                         kProbeDriverFile + " (not found, or a mandatory entry point missing)");
    case PluginLoadResult::NotLoaded:
      if (ProbeFileExists(pluginPath.c_str())) {
        return Failure(kExitNotLoaded,
                       "cannot load the plug-in " + pluginPath + ": " + error +
                           " (is the tuner driver or Quorvel_SourceHelper missing?)");
      }
      return Failure(kExitNotLoaded, "no plug-in at " + pluginPath);
    case PluginLoadResult::NotAPlugin:
      break;
  }
  return Failure(kExitNotLoaded, pluginPath + ": " + error);
}

Verdict ListTuners(const ProbeOptions& options) {
  std::string error;
  if (!ListDriverTuners(options.DriverPath, &error)) return Failure(kExitNoDevice, error);
  return Verdict{};
}

// The plug-in's description of itself: before Quorvel_Init the source's,
// after it the device's.
struct Description {
  std::string Text;
  std::string Usage;
  int32_t Flags = 0;
};

Description ReadDescription(const PluginApi& plugin) {
  char text[kTextBuffer] = "";
  char usage[kTextBuffer] = "";
  int32_t zero = 0;
  int32_t blockSize = 0;
  Description description;
  plugin.GetDescription(text, usage, &zero, &blockSize, &description.Flags);
  description.Text = text;
  description.Usage = usage;
  return description;
}

// What the plug-in says of itself before a device is started; whether it
// runs silent.
struct SourceFound {
  std::string Plugin;  // the plug-in and its version
  std::string Version;  // its version alone; empty: none
  std::string Source;
  bool Silent = false;
};

SourceFound DescribeSource(const PluginApi& plugin, const ProbeOptions& options) {
  SourceFound found;
  found.Plugin = ProbePluginVersionLine(plugin.Library);
  found.Version = ProbeReadPluginVersion(plugin.Library);
  ReportPrint("Plug-in:   %s\n", found.Plugin.c_str());
  found.Source = ReadDescription(plugin).Text;
  ReportPrint("Source:    %s\n", found.Source.c_str());

  std::string why;
  found.Silent = options.Silent || (!options.NoSilent && ProbeSilentByDefault(&why));
  if (found.Silent && !options.Silent) {
    ReportPrint("Silent:    yes, %s (--no-silent shows the plug-in's messages)\n", why.c_str());
  }
  return found;
}

// The device Quorvel_Init started, as its description gives it.
struct DeviceFound {
  Verdict Outcome;
  std::string Device;  // empty: not started
  int32_t Flags = 0;
};

DeviceFound StartDevice(const PluginApi& plugin, InitialisedDevice* device,
                        SourceContext* context, const ProbeOptions& options, bool silent) {
  DeviceFound found;
  context->DeviceId = options.DeviceId;
  context->SilentMode = silent ? 1 : 0;
  context->StreamId = options.StreamId;
  SetHostWindow(context, nullptr);
  if (!device->Init(context)) {
    found.Outcome = Failure(kExitNoDevice, "no device: Quorvel_Init could not start device " +
                                               std::to_string(options.DeviceId) +
                                               " (probe --list shows the tuners)");
    return found;
  }
  const Description description = ReadDescription(plugin);
  found.Device = description.Text;
  found.Flags = description.Flags;
  ReportPrint("Device:    %s\n", found.Device.c_str());
  ReportPrint("Flags:     0x%x: %s\n", static_cast<unsigned>(found.Flags),
              DescribeFlags(found.Flags).c_str());
  ReportPrint("Arguments: %s\n", description.Usage.c_str());
  return found;
}

// The tuning parameters the plug-in took.
struct TuningFound {
  Verdict Outcome;
  std::string Typed;      // at the dialog, as arguments; empty: none typed
  int32_t StreamId = -1;  // the stream to select at the tune, -1 none
};

// The tuning parameters: the command line, and the dialog (on the
// terminal) when it is not enough.
TuningFound GiveTuningParameters(const PluginApi& plugin, SourceContext* context,
                                 const ProbeOptions& options, bool silent) {
  if (!options.ChannelName.empty()) {
    ReportPrint("Channel:   %s (%s): %s\n", options.ChannelName.c_str(),
                options.ChannelsPath.c_str(), options.TuningArguments.c_str());
  }
  // The host hands its own command-line text; the plug-in may rewrite it.
  std::vector<char> arguments(options.TuningArguments.begin(), options.TuningArguments.end());
  arguments.push_back('\0');
  ReportFlush();
  plugin.ParseCommandLine(context, arguments.data(), silent ? 1 : 0);
  // The dialog's host value is the record; the helper fills it.
  const int32_t given = plugin.TuneDialog(reinterpret_cast<intptr_t>(context));
  ProbeDeviceState dialog;
  ProbeHelperDevice(&dialog);
  TuningFound found;
  found.StreamId = context->StreamId;
  if (given != 0) {
    if (dialog.TypedArguments[0] != '\0') {
      found.Typed = dialog.TypedArguments;
      ReportPrint("Typed:     %s (as arguments, these tune the same without questions)\n",
                  dialog.TypedArguments);
    }
    return found;
  }
  const std::string text =
      options.TuningArguments.empty() ? "none given" : "\"" + options.TuningArguments + "\"";
  const char* because = dialog.DialogRefusal == kDialogInputEnded
                            ? "and the input ended before every value was given"
                            : "and there is no terminal to ask on";
  found.Outcome = Failure(
      kExitUsage,
      "no tuning parameters: the arguments were missing or wrong (" + text + "), " + because);
  return found;
}

// What the tune gave: the tuner's text, and a warning when the stream
// asked for cannot be selected.
struct TuneFound {
  Verdict Outcome;
  std::string Tuned;
  std::string Warning;  // empty: none
};

TuneFound TuneChannel(const PluginApi& plugin, const ProbeOptions& options, int32_t streamId,
                      int32_t flags) {
  char tuner[kTextBuffer] = "";
  const int32_t tuned = plugin.Tune();
  plugin.GetTunerString(tuner);
  TuneFound found;
  found.Tuned = tuner;
  if (tuned == 0) {
    found.Outcome = Failure(kExitTuneFailed, std::string("Failed tune: ") + tuner);
    return found;
  }
  if (streamId == -1) {
    ReportPrint("Tuned:     %s\n", tuner);
    return found;
  }
  ReportPrint("Tuned:     %s, stream %d\n", tuner, static_cast<int>(streamId));
  const char* ignored = StreamIgnoredBecause(options.DriverPath, flags);
  if (ignored != nullptr) {
    found.Warning = "stream " + std::to_string(streamId) + " has no effect: " + ignored;
    SayWarning(found.Warning);
  }
  return found;
}

struct LockFound {
  Verdict Outcome;
  double LockedAfter = -1;  // seconds the lock took; -1 not waited
};

// --lock-timeout: the capture starts once the tuner is locked.
// A stop asked for meanwhile ends the run as a timeout does, after the
// seconds waited.
LockFound AwaitLock(const PluginApi& plugin, const ProbeOptions& options) {
  double waited = 0;
  const LockWait wait = WaitForLock(plugin, options.LockTimeout, &waited);
  LockFound found;
  if (wait == LockWait::Locked) {
    found.LockedAfter = waited;
    return found;
  }
  char seconds[32];
  if (wait == LockWait::Stopped) {
    snprintf(seconds, sizeof seconds, "%.1f", waited);
    found.Outcome = Failure(kExitNoLock, std::string("no lock: stopped on request after ") +
                                             seconds + " s of waiting");
    return found;
  }
  snprintf(seconds, sizeof seconds, "%g", options.LockTimeout);
  found.Outcome = Failure(kExitNoLock, std::string("no lock after ") + seconds + " s");
  return found;
}

std::unique_ptr<Tr101290Capture> NewMeasures(const ProbeOptions& options, TableWatch* tables) {
  Tr101290Settings measures;
  measures.PidTimeout = options.PidTimeout;
  measures.SyncFromOccurred = true;  // the checker's findings, as the summary counts them
  return std::make_unique<Tr101290Capture>(measures, TableWatch::Feed, tables);
}

// Every packet the checks see goes through the monitor (and so the reader
// of the tables) too.
Verdict OpenTheOutput(OpenOutput* output, Tr101290Capture* measures,
                      const ProbeOptions& options) {
  ProbeCaptureSettings settings;
  settings.OutputPath = options.OutputPath.c_str();
  settings.WantedPids = options.WantedPids.empty() ? nullptr : options.WantedPids.data();
  settings.ProgramNumber = options.ProgramNumber;
  settings.ServiceName = options.ServiceName.c_str();
  settings.Observer = Tr101290Capture::Watch;
  settings.FindingObserver = Tr101290Capture::Heard;
  settings.ObserverContext = measures;
  SetFileRotation(options, &settings);
  if (output->Open(settings)) return Verdict{};
  ProbeOutputState state;
  ProbeHelperOutput(&state);
  return Failure(kExitOutput, "cannot create the output file " + options.OutputPath + ": " +
                                  strerror(state.OutputError));
}

void AnnounceCapture(const ProbeOptions& options, const std::string& output) {
  char length[48] = "until stopped";
  if (options.Seconds > 0) snprintf(length, sizeof length, "%.1f s", options.Seconds);
  std::string only = options.PidsText.empty() ? "" : ", PIDs " + options.PidsText;
  if (options.ProgramNumber >= 0) only = ", programme " + std::to_string(options.ProgramNumber);
  if (!options.ServiceName.empty()) {
    only = ", the programme of service \"" + options.ServiceName + "\"";
  }
  ReportPrint("Capturing: %s%s%s%s\n", length, output.empty() ? "" : " to ", output.c_str(),
              only.c_str());
  ReportFlush();
}

// Start, the status polls until the capture ends, stop, the rest of the
// event log, and the output closed.
void CaptureStream(const PluginApi& plugin, OpenOutput* output, const CaptureWatchers& watchers,
                   const ProbeOptions& options, CaptureFound* found) {
  using Clock = std::chrono::steady_clock;
  const StreamEndedFunction streamEnded = FindStreamEnded(options.DriverPath);
  AnnounceCapture(options, found->Output);
  StartedCapture capture(plugin);
  const double cpuBefore = ProbeCpuSeconds();
  const Clock::time_point started = Clock::now();
  found->Started = capture.Start() != 0;
  // A live run ends too once the programme asked for is certainly missing.
  CaptureWatchers live = watchers;
  if (!ProgrammeAsked(options)) live.Tables = nullptr;
  Recovery recovery(plugin, options, &capture, watchers.Measures, &found->Seen.Retunes);
  if (recovery.On()) live.Retunes = &recovery;
  if (found->Started) found->End = Capture(plugin, options, streamEnded, live, &found->Seen);
  found->Stopped = capture.Stop() != 0;
  // From here a block is the driver's fault: counted, never written.
  ProbeHelperStopped();
  found->Timing.WallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  found->Timing.CpuSeconds = ProbeCpuSeconds() - cpuBefore;
  found->EndedMs = WallNowMilliseconds();
  // The monitor first: the packets that waited for a PCR are judged, and
  // what they show is among the last events.
  found->Tr101290 = watchers.Measures->Finish();
  FinishEventLog(watchers, &found->Seen);
  found->HaveTr101290 = true;
  found->Written = output->Close();
}

// Where the run's findings go as they come: the JSON lines (may be null)
// and the metrics.
struct RunOutputs {
  WholeFile* JsonLines = nullptr;
  MetricsOut* Metrics = nullptr;
};

// The output opened, the capture, the output closed; the monitor and the
// reader of the tables go with the capture that feeds them.
CaptureFound CaptureTheStream(const PluginApi& plugin, const ProbeOptions& options,
                              const RunOutputs& outputs) {
  CaptureFound found;
  found.Tables = std::make_unique<PsiReader>();
  TableWatch tables(found.Tables.get());
  const std::unique_ptr<Tr101290Capture> measures = NewMeasures(options, &tables);
  OpenOutput output;
  found.Outcome = OpenTheOutput(&output, measures.get(), options);
  if (found.Outcome.Failed()) return found;
  // Every elapsed time of the capture counts from here, the helper's too.
  found.Seen.StartedMs = WallNowMilliseconds();
  found.Output = options.OutputPath == "-" ? "standard output" : options.OutputPath;
  found.Pids = options.PidsText;
  CaptureWatchers watchers;
  watchers.Tables = &tables;
  watchers.Measures = measures.get();
  watchers.JsonLines = outputs.JsonLines;
  MetricsOut* metrics = outputs.Metrics->On() ? outputs.Metrics : nullptr;
  LiveWatch live(options.Alarms, measures.get(), metrics);
  watchers.Live = &live;
  CaptureStream(plugin, &output, watchers, options, &found);
  return found;
}

// made from these once the steps are over.
struct StepResults {
  SourceFound Source;
  DeviceFound Device;
  TuningFound Tuning;
  TuneFound Tune;
  LockFound Lock;
  CaptureFound Capture;
  HelperFigures Figures;  // read once the device is closed
};

// What the run is, for the metrics: known once the device is tuned.
LiveIdentity IdentityOf(const ProbeOptions& options, const StepResults& found) {
  LiveIdentity identity;
  identity.PluginVersion = found.Source.Version;
  identity.Device = found.Device.Device;
  identity.DeviceId = options.DeviceId;
  identity.Tuned = found.Tune.Tuned;
  identity.FrequencyHertz = TunedFrequencyHertz(identity.Tuned);
  return identity;
}

// The device's steps in the host's order: init, command line or dialog,
// tune, the lock. The verdict of the first that fails.
Verdict PrepareTheDevice(const PluginApi& plugin, InitialisedDevice* device,
                         SourceContext* context, const ProbeOptions& options,
                         StepResults* found) {
  const bool silent = found->Source.Silent;
  found->Device = StartDevice(plugin, device, context, options, silent);
  if (found->Device.Outcome.Failed()) return found->Device.Outcome;
  found->Tuning = GiveTuningParameters(plugin, context, options, silent);
  if (found->Tuning.Outcome.Failed()) return found->Tuning.Outcome;
  if (!options.DiseqcCommand.empty()) SendDiseqcCommand(plugin, options.DiseqcCommand);
  found->Tune = TuneChannel(plugin, options, found->Tuning.StreamId, found->Device.Flags);
  if (found->Tune.Outcome.Failed()) return found->Tune.Outcome;
  // From here a Ctrl-C stops the run (the wait for the lock, the capture)
  // instead of ending the process.
  ProbeInstallStopHandler();
  if (options.LockTimeout > 0) found->Lock = AwaitLock(plugin, options);
  return found->Lock.Outcome;
}

// The steps: load, describe, the device, capture, judge. Each step's
// findings in found; the verdict of the first that fails, or the judge's.
Verdict RunSteps(PluginApi* plugin, InitialisedDevice* device, SourceContext* context,
                 const ProbeOptions& options, const RunOutputs& outputs, StepResults* found) {
  Verdict loaded = LoadThePlugin(options, plugin);
  if (loaded.Failed()) return loaded;
  if (options.List) return ListTuners(options);
  found->Source = DescribeSource(*plugin, options);
  Verdict prepared = PrepareTheDevice(*plugin, device, context, options, found);
  if (prepared.Failed()) return prepared;
  outputs.Metrics->SetIdentity(IdentityOf(options, *found));
  found->Capture = CaptureTheStream(*plugin, options, outputs);
  if (found->Capture.Outcome.Failed()) return found->Capture.Outcome;
  // The device closed first: blocks a faulty driver delivers after its stop
  // have come by then, and the summary counts them.
  device->DeInit();
  found->Figures = ReadHelperFigures();
  return Judge(options, found->Capture, found->Figures);
}

// The capture's part of the facts, taken from its step.
void TakeCapture(const ProbeOptions& options, StepResults* found, RunFacts* facts) {
  CaptureFound& capture = found->Capture;
  facts->Output = capture.Output;
  facts->Pids = capture.Pids;
  facts->Tables = std::move(capture.Tables);
  facts->ProgrammeWritten = ProgrammeFound(options, facts->Tables.get());
  facts->Captured = capture.Started;
  facts->HaveTr101290 = capture.HaveTr101290;
  facts->Tr101290 = std::move(capture.Tr101290);
  facts->End = capture.End;
  facts->Timing = capture.Timing;
  facts->StartedMs = capture.Seen.StartedMs;
  facts->EndedMs = capture.EndedMs;
  facts->Samples = std::move(capture.Seen.Samples);
  facts->Lock = capture.Seen.Lock;
  facts->Retunes = std::move(capture.Seen.Retunes);
  facts->Events = std::move(capture.Seen.Events);
  facts->Alarms = std::move(capture.Seen.Alarms);
  facts->Stream = std::move(found->Figures.Stream);
  facts->Writer = found->Figures.Writer;
  facts->Files = ReadOutputFiles(options);
  facts->Delivery = found->Figures.Delivery;
}

// The run's facts for the summary, the JSON and the plot: what the steps
// found, and the verdict.
RunFacts MakeFacts(const ProbeOptions& options, StepResults* found, const Verdict& verdict) {
  RunFacts facts;
  facts.Plugin = found->Source.Plugin;
  facts.PluginVersion = found->Source.Version;
  facts.Source = found->Source.Source;
  facts.Silent = found->Source.Silent;
  facts.DeviceId = options.DeviceId;
  facts.Device = found->Device.Device;
  facts.Flags = found->Device.Flags;
  const std::string& typed = found->Tuning.Typed;
  facts.TuningArguments = typed.empty() ? options.TuningArguments : typed;
  facts.StreamId = found->Tuning.StreamId;
  facts.Tuned = found->Tune.Tuned;
  facts.Channel = options.ChannelName;
  facts.LockedAfter = found->Lock.LockedAfter;
  TakeCapture(options, found, &facts);
  if (!found->Tune.Warning.empty()) facts.Warnings.push_back(found->Tune.Warning);
  if (facts.Captured && !found->Capture.Stopped) facts.Warnings.push_back(kStopRefused);
  facts.Result = verdict.Result.empty() ? verdict.Message : verdict.Result;
  facts.ExitStatus = verdict.Status;
  return facts;
}

// What a capture found, before its result line: the summary, the
// programmes of the multiplex, and the TR 101 290 indicators.
void PrintFindings(const RunFacts& facts, bool stopped) {
  if (!stopped) SayWarning(kStopRefused);
  if (ReportLost()) return;
  PrintSummary(ReportStream(), facts);
  const PidRates rates = {&facts.Stream->Totals, facts.Timing.WallSeconds};
  if (facts.Tables != nullptr && rates.Totals->Packets != 0 && !ReportLost()) {
    PrintProgrammes(ReportStream(), *facts.Tables, rates, facts.ProgrammeWritten);
  }
  if (facts.HaveTr101290 && !ReportLost()) PrintTr101290(ReportStream(), facts.Tr101290);
}

// The run in the host's order, then its findings and its verdict; the
// clean-up of every step taken is its owner's, after the verdict is said.
RunFacts Run(const ProbeOptions& options, const RunOutputs& outputs) {
  LoadedPlugin plugin;
  auto record = std::make_unique<HostRecord>();  // outlives the device that uses it
  InitialisedDevice device(plugin.Api);
  StepResults found;
  const Verdict verdict =
      RunSteps(&plugin.Api, &device, &record->Context, options, outputs, &found);
  const bool stopped = found.Capture.Stopped;
  RunFacts facts = MakeFacts(options, &found, verdict);
  if (facts.Captured) PrintFindings(facts, stopped);
  Say(verdict);
  return facts;
}

// The JSON summary after the run; a status that was 0 becomes 7 when the
// file was not written completely.
int FinishJson(WholeFile* json, const ProbeOptions& options, const RunFacts& facts, int status) {
  json->Write(JsonSummary(facts) + "\n");
  if (json->Close()) return status;
  ProbeMessage("the JSON file %s was not written completely: %s", options.JsonPath.c_str(),
               json->Reason());
  return status == kExitOk ? kExitOutput : status;
}

int FinishPlot(WholeFile* plot, const ProbeOptions& options, const RunFacts& facts, int status) {
  const std::string title = facts.Tuned.empty() ? facts.Device : facts.Device + ": " + facts.Tuned;
  PlotMarks marks;
  marks.Gaps.assign(facts.Delivery.Gaps, facts.Delivery.Gaps + facts.Delivery.GapsKept);
  marks.Events.assign(facts.Events.Last().begin(), facts.Events.Last().end());
  if (facts.HaveTr101290) marks.Measures = facts.Tr101290.Marks;
  marks.Retunes = facts.Retunes.Last;
  WritePlot(plot->Stream(), facts.Samples.Points(), marks, title);
  if (plot->Close()) return status;
  ProbeMessage("the plot file %s was not written completely: %s", options.PlotPath.c_str(),
               plot->Reason());
  return status == kExitOk ? kExitOutput : status;
}

// --metrics, --metrics-file: the endpoint listens before anything else is
// done, so that a port in use ends the run at once; its address is said.
bool OpenMetrics(MetricsOut* metrics) {
  if (!metrics->On()) return true;
  std::string error;
  if (!metrics->Open(&error)) {
    ProbeMessage("%s", error.c_str());
    return false;
  }
  const std::string url = metrics->Url();
  if (!url.empty()) ReportPrint("Metrics:   %s\n", url.c_str());
  ReportFlush();
  return true;
}

// The options, and the channel file they name. False when the probe ends
// here (--help, --version, --list-channels, a bad command line), with its
// exit status in *status.
bool ReadOptions(int argc, char** argv, ProbeOptions* options, int* status) {
  std::string error;
  *status = kExitOk;
  if (!ParseProbeOptions(argc, argv, ProbeStdoutIsTerminal(), options, &error)) {
    fprintf(stderr, "probe: %s\n(probe --help lists the options)\n", error.c_str());
    *status = kExitUsage;
    return false;
  }
  if (options->Version) {
    printf("%s\n", kProbeVersionLine);
    return false;
  }
  if (options->Help) {
    printf("%s", kProbeUsage);
    return false;
  }
  if (!ApplyChannelFile(options, stdout, &error)) {
    fprintf(stderr, "probe: %s\n", error.c_str());
    *status = kExitUsage;
    return false;
  }
  return !options->ListChannels;
}

}  // namespace

int main(int argc, char** argv) {
  // A report or a stream whose reader has gone ends in an error, not a signal.
  ProbeKeepRunningOnWriteErrors();
  ProbeOptions options;
  int ended = kExitOk;
  if (!ReadOptions(argc, argv, &options, &ended)) return ended;
  if (options.OutputPath == "-" || options.JsonPath == "-") {
    ReportTo(stderr);
  } else {
    ProbeStdoutForReport();
  }
  // Created first: a name that cannot be written is known before the capture.
  WholeFile json;
  // A rotated output's JSON lines go beside its files; FILE gets the summary.
  const bool lineFiles = options.JsonLines && RotationAsked(options);
  WholeFile lines;
  lines.SendTo(ProbeHelperJsonLine);
  if (!options.JsonPath.empty() && !json.Create(options.JsonPath, options.JsonLines && !lineFiles)) {
    fprintf(stderr, "probe: cannot create the JSON file %s: %s\n", options.JsonPath.c_str(),
            json.Reason());
    return kExitOutput;
  }
  WholeFile plot;
  if (!options.PlotPath.empty() && !plot.Create(options.PlotPath)) {
    fprintf(stderr, "probe: cannot create the plot file %s: %s\n", options.PlotPath.c_str(),
            plot.Reason());
    return kExitOutput;
  }
  MetricsOut metrics(options);
  if (!OpenMetrics(&metrics)) return kExitOutput;
  RunOutputs outputs;
  outputs.JsonLines = !options.JsonLines ? nullptr : lineFiles ? &lines : &json;
  outputs.Metrics = &metrics;
  RunFacts facts = Run(options, outputs);
  facts.MetricsUrl = metrics.Url();
  // Blocks can come even while the plug-in is unloaded; the JSON counts them too.
  if (facts.Stream != nullptr) {
    facts.Stream->BlocksAfterStop = ReadHelperFigures().Stream->BlocksAfterStop;
  }
  int status = facts.ExitStatus;
  if (json.IsOpen()) status = FinishJson(&json, options, facts, status);
  if (plot.IsOpen()) status = FinishPlot(&plot, options, facts, status);
  if (metrics.On()) metrics.Finish(FinalFigures(metrics.GetIdentity(), facts), options.MetricsLinger);
  return status;
}
