// probe: a stand-in for the host. It loads the plug-in and drives it in the
// host's order (description, init, command line, tune dialog, tune, start,
// status once a second, stop, de-init), checks and optionally keeps the
// stream, and says whether it arrived complete.
#include <errno.h>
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
#include "tools/probe/report/report_file.h"
#include "tools/probe/run/channel_file.h"
#include "tools/probe/run/driver_peek.h"
#include "tools/probe/run/plugin_api.h"
#include "tools/probe/run/probe_capture.h"
#include "tools/probe/run/probe_console.h"
#include "tools/probe/run/probe_options.h"
#include "tools/probe/run/probe_steps.h"

namespace {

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
};

// The host's text buffers: the plug-in writes at most 128 bytes into the
// status ones; the description may be longer.
enum : size_t { kTextBuffer = 512 };

int Fail(RunFacts* facts, int status, const std::string& message) {
  ProbeMessage("%s", message.c_str());
  facts->Result = message;
  facts->ExitStatus = status;
  return status;
}

void Warn(RunFacts* facts, const std::string& warning) {
  ProbeMessage("warning: %s", warning.c_str());
  facts->Warnings.push_back(warning);
}

struct HostRecord {
  SourceContext Context{};
  HostRecord() { ProbeInitHostLock(&Context.HostLock); }
  ~HostRecord() { ProbeDestroyHostLock(&Context.HostLock); }
  // The one owner of the lock.
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;
};

// The helper's figures now.
std::unique_ptr<ProbeStreamReport> HelperFigures() {
  auto report = std::make_unique<ProbeStreamReport>();
  ProbeHelperReport(report.get());
  return report;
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
int LoadThePlugin(const ProbeOptions& options, PluginApi* plugin, RunFacts* facts) {
  const std::string folder = ProbeExecutableFolder();
  if (!options.DriverPath.empty()) {
    // Loaded first, the driver is the one the plug-in's search finds.
    std::string reason;
    if (ProbeLoadLibrary(options.DriverPath.c_str(), &reason) == nullptr) {
      return Fail(facts, kExitNotLoaded, "no driver: " + options.DriverPath + ": " + reason);
    }
  }
  const std::string pluginPath =
      options.PluginPath.empty() ? folder + kProbePluginFile : options.PluginPath;
  std::string error;
  switch (LoadPlugin(pluginPath, plugin, &error)) {
    case PluginLoadResult::Loaded:
      return kExitOk;
    case PluginLoadResult::NoDriver:
      return Fail(facts, kExitNotLoaded,
                  std::string("no driver: the plug-in could not bind the tuner driver ") +
                      kProbeDriverFile + " (not found, or a mandatory entry point missing)");
    case PluginLoadResult::NotLoaded:
      if (ProbeFileExists(pluginPath.c_str())) {
        return Fail(facts, kExitNotLoaded,
                    "cannot load the plug-in " + pluginPath + ": " + error +
                        " (is the tuner driver or Quorvel_SourceHelper missing?)");
      }
      return Fail(facts, kExitNotLoaded, "no plug-in at " + pluginPath);
    case PluginLoadResult::NotAPlugin:
      break;
  }
  return Fail(facts, kExitNotLoaded, pluginPath + ": " + error);
}

int ListTuners(const ProbeOptions& options, RunFacts* facts) {
  std::string error;
  if (!ListDriverTuners(options.DriverPath, &error)) return Fail(facts, kExitNoDevice, error);
  return kExitOk;
}

// What the plug-in says of itself before a device is started; whether it
// runs silent.
void DescribeSource(const PluginApi& plugin, const ProbeOptions& options, RunFacts* facts) {
  facts->Plugin = ProbePluginVersionLine(plugin.Library);
  ReportPrint("Plug-in:   %s\n", facts->Plugin.c_str());
  char description[kTextBuffer] = "";
  char usage[kTextBuffer] = "";
  int32_t zero = 0;
  int32_t blockSize = 0;
  int32_t flags = 0;
  plugin.GetDescription(description, usage, &zero, &blockSize, &flags);
  facts->Source.assign(description);
  ReportPrint("Source:    %s\n", description);

  std::string why;
  facts->Silent = options.Silent || (!options.NoSilent && ProbeSilentByDefault(&why));
  if (facts->Silent && !options.Silent) {
    ReportPrint("Silent:    yes, %s (--no-silent shows the plug-in's messages)\n", why.c_str());
  }
}

// Quorvel_Init on the chosen device, then the device's description.
int StartDevice(const PluginApi& plugin, InitialisedDevice* device, SourceContext* context,
                const ProbeOptions& options, RunFacts* facts) {
  context->DeviceId = options.DeviceId;
  context->SilentMode = facts->Silent ? 1 : 0;
  context->StreamId = options.StreamId;
  SetHostWindow(context, nullptr);
  if (!device->Init(context)) {
    return Fail(facts, kExitNoDevice,
                "no device: Quorvel_Init could not start device " +
                    std::to_string(options.DeviceId) + " (probe --list shows the tuners)");
  }
  char description[kTextBuffer] = "";
  char usage[kTextBuffer] = "";
  int32_t zero = 0;
  int32_t blockSize = 0;
  int32_t flags = 0;
  plugin.GetDescription(description, usage, &zero, &blockSize, &flags);
  facts->Device.assign(description);
  facts->Flags = flags;
  ReportPrint("Device:    %s\n", description);
  ReportPrint("Flags:     0x%x: %s\n", static_cast<unsigned>(flags), DescribeFlags(flags).c_str());
  ReportPrint("Arguments: %s\n", usage);
  return kExitOk;
}

// The tuning parameters: the command line, and the dialog (on the
// terminal) when it is not enough.
int GiveTuningParameters(const PluginApi& plugin, SourceContext* context,
                         const ProbeOptions& options, RunFacts* facts) {
  if (!options.ChannelName.empty()) {
    ReportPrint("Channel:   %s (%s): %s\n", options.ChannelName.c_str(),
                options.ChannelsPath.c_str(), options.TuningArguments.c_str());
  }
  // The host hands its own command-line text; the plug-in may rewrite it.
  std::vector<char> arguments(options.TuningArguments.begin(), options.TuningArguments.end());
  arguments.push_back('\0');
  ReportFlush();
  plugin.ParseCommandLine(context, arguments.data(), facts->Silent ? 1 : 0);
  // The dialog's host value is the record; the helper fills it.
  const int32_t given = plugin.TuneDialog(reinterpret_cast<intptr_t>(context));
  ProbeDeviceState dialog;
  ProbeHelperDevice(&dialog);
  facts->StreamId = context->StreamId;
  if (given != 0) {
    if (dialog.TypedArguments[0] != '\0') {
      facts->TuningArguments = dialog.TypedArguments;
      ReportPrint("Typed:     %s (as arguments, these tune the same without questions)\n",
                  dialog.TypedArguments);
    }
    return kExitOk;
  }
  const std::string text =
      options.TuningArguments.empty() ? "none given" : "\"" + options.TuningArguments + "\"";
  const char* because = dialog.DialogRefusal == kDialogInputEnded
                            ? "and the input ended before every value was given"
                            : "and there is no terminal to ask on";
  return Fail(facts, kExitUsage,
              "no tuning parameters: the arguments were missing or wrong (" + text + "), " +
                  because);
}

int TuneChannel(const PluginApi& plugin, const ProbeOptions& options, RunFacts* facts) {
  char tuner[kTextBuffer] = "";
  const int32_t tuned = plugin.Tune();
  plugin.GetTunerString(tuner);
  facts->Tuned.assign(tuner);
  if (tuned == 0) return Fail(facts, kExitTuneFailed, std::string("Failed tune: ") + tuner);
  if (facts->StreamId == -1) {
    ReportPrint("Tuned:     %s\n", tuner);
    return kExitOk;
  }
  ReportPrint("Tuned:     %s, stream %d\n", tuner, static_cast<int>(facts->StreamId));
  const char* ignored = StreamIgnoredBecause(options.DriverPath, facts->Flags);
  if (ignored != nullptr) {
    Warn(facts, "stream " + std::to_string(facts->StreamId) + " has no effect: " + ignored);
  }
  return kExitOk;
}

// --lock-timeout: the capture starts once the tuner is locked.
// A stop asked for meanwhile ends the run as a timeout does, after the
// seconds waited.
int AwaitLock(const PluginApi& plugin, const ProbeOptions& options, RunFacts* facts) {
  double waited = 0;
  const LockWait wait = WaitForLock(plugin, options.LockTimeout, &waited);
  if (wait == LockWait::Locked) {
    facts->LockedAfter = waited;
    return kExitOk;
  }
  char seconds[32];
  if (wait == LockWait::Stopped) {
    snprintf(seconds, sizeof seconds, "%.1f", waited);
    return Fail(facts, kExitNoLock, std::string("no lock: stopped on request after ") + seconds +
                                        " s of waiting");
  }
  snprintf(seconds, sizeof seconds, "%g", options.LockTimeout);
  return Fail(facts, kExitNoLock, std::string("no lock after ") + seconds + " s");
}

// Every packet the checks see goes through the reader of the tables and
// the TR 101 290 monitor too.
int OpenTheOutput(OpenOutput* output, TableWatch* tables, const ProbeOptions& options,
                  RunFacts* facts) {
  ProbeCaptureSettings settings;
  settings.OutputPath = options.OutputPath.c_str();
  settings.WantedPids = options.WantedPids.empty() ? nullptr : options.WantedPids.data();
  settings.ProgramNumber = options.ProgramNumber;
  settings.ServiceName = options.ServiceName.c_str();
  Tr101290Settings measures;
  measures.PidTimeout = options.PidTimeout;
  measures.SyncFromOccurred = true;  // the checker's findings, as the summary counts them
  facts->Measures = std::make_unique<Tr101290Capture>(measures, TableWatch::Feed, tables);
  settings.Observer = Tr101290Capture::Watch;
  settings.ObserverContext = facts->Measures.get();
  if (!output->Open(settings)) {
    return Fail(facts, kExitOutput,
                "cannot create the output file " + options.OutputPath + ": " +
                    strerror(HelperFigures()->OutputError));
  }
  // Every elapsed time of the capture counts from here, the helper's too.
  facts->StartedMs = WallNowMilliseconds();
  facts->Output = options.OutputPath == "-" ? "standard output" : options.OutputPath;
  facts->Pids = options.PidsText;
  return kExitOk;
}

// What a capture gave besides the facts: whether the plug-in started and
// stopped, and whether the output holds everything.
struct CaptureOutcome {
  bool Started = false;
  bool Stopped = false;
  bool Written = false;
};

void AnnounceCapture(const ProbeOptions& options, const RunFacts& facts) {
  char length[48] = "until stopped";
  if (options.Seconds > 0) snprintf(length, sizeof length, "%.1f s", options.Seconds);
  std::string only = options.PidsText.empty() ? "" : ", PIDs " + options.PidsText;
  if (options.ProgramNumber >= 0) only = ", programme " + std::to_string(options.ProgramNumber);
  if (!options.ServiceName.empty()) {
    only = ", the programme of service \"" + options.ServiceName + "\"";
  }
  ReportPrint("Capturing: %s%s%s%s\n", length, facts.Output.empty() ? "" : " to ",
              facts.Output.c_str(), only.c_str());
  ReportFlush();
}

// Start, the status polls until the capture ends, stop, the rest of the
// event log, and the output closed.
CaptureOutcome CaptureStream(const PluginApi& plugin, OpenOutput* output, TableWatch* tables,
                             const ProbeOptions& options, ReportFile* jsonLines,
                             RunFacts* facts) {
  using Clock = std::chrono::steady_clock;
  const StreamEndedFunction streamEnded = FindStreamEnded(options.DriverPath);
  AnnounceCapture(options, *facts);
  CaptureOutcome outcome;
  StartedCapture capture(plugin);
  const double cpuBefore = ProbeCpuSeconds();
  const Clock::time_point started = Clock::now();
  outcome.Started = capture.Start() != 0;
  // A live run ends too once the programme asked for is certainly missing.
  const bool chosen = options.ProgramNumber >= 0 || !options.ServiceName.empty();
  TableWatch* watched = chosen ? tables : nullptr;
  if (outcome.Started) {
    facts->End = Capture(plugin, options, streamEnded, watched, jsonLines, facts);
  }
  outcome.Stopped = capture.Stop() != 0;
  // From here a block is the driver's fault: counted, never written.
  ProbeHelperStopped();
  facts->Timing.WallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  facts->Timing.CpuSeconds = ProbeCpuSeconds() - cpuBefore;
  facts->EndedMs = WallNowMilliseconds();
  // The last events first: the checker's findings among them count for the
  // monitor too.
  FinishEventLog(jsonLines, facts);
  if (facts->Measures != nullptr) {
    facts->Tr101290 = facts->Measures->Finish();
    facts->HaveTr101290 = true;
  }
  outcome.Written = output->Close();
  return outcome;
}

// The result line of a capture whose output was not written completely.
std::string OutputFailure(const ProbeOptions& options, const ProbeStreamReport& report) {
  const std::string what = options.OutputPath == "-" ? "the output" : "the output file";
  return "FAILED, " + what + " was not written completely: " +
         strerror(report.OutputError != 0 ? report.OutputError : EIO) + ", " +
         std::to_string(report.UnwrittenBytes) + " bytes of the stream not written";
}

// The programmes of the multiplex in the summary, and the one that
// --program or --service asked for; why it was not there, or "".
std::string ChooseProgramme(const ProbeOptions& options, RunFacts* facts) {
  if (facts->Tables == nullptr) return "";
  const PidRates rates = {&facts->Report->Totals, facts->Timing.WallSeconds};
  const bool chosen = options.ProgramNumber >= 0 || !options.ServiceName.empty();
  if (chosen) {
    facts->ProgrammeWritten =
        ChosenProgramme(*facts->Tables, options.ProgramNumber, options.ServiceName);
  }
  if (rates.Totals->Packets != 0 && !ReportLost()) {
    PrintProgrammes(ReportStream(), *facts->Tables, rates, facts->ProgrammeWritten);
  }
  if (!chosen || facts->ProgrammeWritten >= 0) return "";
  return MissingProgrammeReason(*facts->Tables, options.ProgramNumber, options.ServiceName);
}

// The result line and exit status of a capture, from the worst there is:
// the output, no data, the stream damaged; then how it ended. Notes on an
// intact stream's way (data gaps, lock losses, blocks after the stop)
// follow.
int Verdict(const ProbeOptions& options, const CaptureOutcome& outcome, const RunFacts& facts,
            std::string* result) {
  const ProbeStreamReport& report = *facts.Report;
  const std::string damage = StreamDamage(report);
  const std::string damaged = "stream damaged: " + damage;
  if (!outcome.Written && report.ReaderClosed == 0) {
    *result = OutputFailure(options, report);
    return kExitOutput;
  }
  if (facts.End == CaptureEnd::NoData) {
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%g", options.ReceiveTimeout);
    *result = std::string("FAILED, no data for ") + seconds + " s";
    if (!damage.empty()) *result += "; " + damaged;
    return kExitNoDataFor;
  }
  if (report.Totals.Bytes == 0) {
    *result = "FAILED, no data";
    return kExitNoData;
  }
  if (!damage.empty()) {
    *result = "FAILED, " + damaged;
    if (facts.End == CaptureEnd::EndOfStream) *result += " (end of stream)";
    return kExitStreamDamaged;
  }
  if (facts.End == CaptureEnd::EndOfStream) {
    *result = "OK, end of stream";
  } else if (facts.End == CaptureEnd::Stopped) {
    *result = "OK, stopped, stream received without loss";
  } else if (report.ReaderClosed != 0) {
    *result = "OK, the reader closed the output, stream received without loss";
  } else {
    *result = "OK, stream received without loss";
  }
  const std::string notes = CaptureNotes(report, facts.Lock);
  if (!notes.empty()) *result += "; " + notes;
  return kExitOk;
}

// The summary and the result line of a capture; its exit status.
int Judge(const ProbeOptions& options, const CaptureOutcome& outcome, RunFacts* facts) {
  if (!outcome.Started) {
    return Fail(facts, kExitNoData,
                "no data: Quorvel_Start failed (the driver refused the filter)");
  }
  facts->Captured = true;
  if (!outcome.Stopped) Warn(facts, "Quorvel_Stop returned 0");
  if (!ReportLost()) PrintSummary(ReportStream(), *facts);
  const std::string missing = ChooseProgramme(options, facts);
  if (facts->HaveTr101290 && !ReportLost()) PrintTr101290(ReportStream(), facts->Tr101290);
  std::string result;
  int status = Verdict(options, outcome, *facts, &result);
  if (status == kExitOk && !missing.empty()) {
    result = "FAILED, " + missing;
    status = kExitNoData;
  }
  // --fail-on: the indicators asked for fail a run that is otherwise OK.
  const std::string measured =
      facts->HaveTr101290 ? Tr101290Failures(facts->Tr101290, options.FailOn) : "";
  if (status == kExitOk && !measured.empty()) {
    result = "FAILED, TR 101 290: " + measured;
    status = kExitStreamDamaged;
  }
  ReportPrint("Result:    %s\n", result.c_str());
  ReportFlush();
  facts->Result = result;
  facts->ExitStatus = status;
  if (status == kExitNoData) {
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.1f", facts->Timing.WallSeconds);
    Fail(facts, kExitNoData,
         missing.empty() ? std::string("no data: the driver delivered nothing in ") + seconds + " s"
                         : "no data: " + missing);
    facts->Result = result;
  }
  if (status == kExitNoDataFor) ProbeMessage("%s", result.c_str() + strlen("FAILED, "));
  return status;
}

// The host's order: load, describe, init, command line or dialog, tune,
// capture, then the clean-up of every step taken, by its owner.
int Run(const ProbeOptions& options, ReportFile* jsonLines, RunFacts* facts) {
  LoadedPlugin plugin;
  int status = LoadThePlugin(options, &plugin.Api, facts);
  if (status != kExitOk) return status;
  if (options.List) return ListTuners(options, facts);
  DescribeSource(plugin.Api, options, facts);

  auto record = std::make_unique<HostRecord>();  // outlives the device that uses it
  SourceContext* context = &record->Context;
  InitialisedDevice device(plugin.Api);
  status = StartDevice(plugin.Api, &device, context, options, facts);
  if (status == kExitOk) status = GiveTuningParameters(plugin.Api, context, options, facts);
  if (status == kExitOk && !options.DiseqcCommand.empty()) {
    SendDiseqcCommand(plugin.Api, options.DiseqcCommand);
  }
  if (status == kExitOk) status = TuneChannel(plugin.Api, options, facts);
  // From here a Ctrl-C stops the run (the wait for the lock, the capture)
  // instead of ending the process.
  if (status == kExitOk) ProbeInstallStopHandler();
  if (status == kExitOk && options.LockTimeout > 0) status = AwaitLock(plugin.Api, options, facts);
  if (status != kExitOk) return status;

  facts->Tables = std::make_unique<PsiReader>();
  TableWatch tables(facts->Tables.get());  // outlives the capture that feeds it
  OpenOutput output;
  status = OpenTheOutput(&output, &tables, options, facts);
  if (status != kExitOk) return status;
  const CaptureOutcome outcome =
      CaptureStream(plugin.Api, &output, &tables, options, jsonLines, facts);
  // The device closed first: blocks a faulty driver delivers after its stop
  // have come by then, and the summary counts them.
  device.DeInit();
  facts->Report = HelperFigures();
  return Judge(options, outcome, facts);
}

// The JSON summary after the run; a status that was 0 becomes 7 when the
// file was not written completely.
int FinishJson(ReportFile* json, const ProbeOptions& options, const RunFacts& facts, int status) {
  json->Write(JsonSummary(facts) + "\n");
  if (json->Close()) return status;
  ProbeMessage("the JSON file %s was not written completely: %s", options.JsonPath.c_str(),
               json->Reason());
  return status == kExitOk ? kExitOutput : status;
}

int FinishPlot(ReportFile* plot, const ProbeOptions& options, const RunFacts& facts, int status) {
  const std::string title = facts.Tuned.empty() ? facts.Device : facts.Device + ": " + facts.Tuned;
  PlotMarks marks;
  if (facts.Report != nullptr) {
    marks.Gaps.assign(facts.Report->Gaps, facts.Report->Gaps + facts.Report->GapsKept);
  }
  marks.Events = facts.Events;
  if (facts.HaveTr101290) marks.Measures = facts.Tr101290.Marks;
  WritePlot(plot->Stream(), facts.Samples, marks, title);
  if (plot->Close()) return status;
  ProbeMessage("the plot file %s was not written completely: %s", options.PlotPath.c_str(),
               plot->Reason());
  return status == kExitOk ? kExitOutput : status;
}

}  // namespace

int main(int argc, char** argv) {
  // A report or a stream whose reader has gone ends in an error, not a signal.
  ProbeKeepRunningOnWriteErrors();
  ProbeOptions options;
  std::string error;
  if (!ParseProbeOptions(argc, argv, ProbeStdoutIsTerminal(), &options, &error)) {
    fprintf(stderr, "probe: %s\n(probe --help lists the options)\n", error.c_str());
    return kExitUsage;
  }
  if (options.Version) {
    printf("%s\n", kProbeVersionLine);
    return kExitOk;
  }
  if (options.Help) {
    printf("%s", kProbeUsage);
    return kExitOk;
  }
  if (!ApplyChannelFile(&options, stdout, &error)) {
    fprintf(stderr, "probe: %s\n", error.c_str());
    return kExitUsage;
  }
  if (options.ListChannels) return kExitOk;
  if (options.OutputPath == "-" || options.JsonPath == "-") {
    ReportTo(stderr);
  } else {
    ProbeStdoutForReport();
  }
  RunFacts facts;
  facts.DeviceId = options.DeviceId;
  facts.TuningArguments = options.TuningArguments;
  facts.Channel = options.ChannelName;
  // Created first: a name that cannot be written is known before the capture.
  ReportFile json;
  if (!options.JsonPath.empty() && !json.Create(options.JsonPath, options.JsonLines)) {
    fprintf(stderr, "probe: cannot create the JSON file %s: %s\n", options.JsonPath.c_str(),
            json.Reason());
    return kExitOutput;
  }
  ReportFile plot;
  if (!options.PlotPath.empty() && !plot.Create(options.PlotPath)) {
    fprintf(stderr, "probe: cannot create the plot file %s: %s\n", options.PlotPath.c_str(),
            plot.Reason());
    return kExitOutput;
  }
  int status = Run(options, options.JsonLines ? &json : nullptr, &facts);
  // Blocks can come even while the plug-in is unloaded; the JSON counts them too.
  if (facts.Report != nullptr) facts.Report->BlocksAfterStop = HelperFigures()->BlocksAfterStop;
  if (json.IsOpen()) status = FinishJson(&json, options, facts, status);
  if (plot.IsOpen()) status = FinishPlot(&plot, options, facts, status);
  return status;
}
