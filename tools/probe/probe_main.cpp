// probe: a stand-in for the host. It loads the plug-in and drives it in the
// host's order (description, init, command line, tune dialog, tune, start,
// status once a second, stop, de-init), checks and optionally keeps the
// stream, and says whether it arrived complete.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "driver/abi.h"
#include "tools/probe/plugin_api.h"
#include "tools/probe/probe_helper.h"
#include "tools/probe/probe_options.h"
#include "tools/probe/probe_os.h"
#include "tools/probe/probe_plot.h"
#include "tools/probe/probe_report.h"
#include "tools/probe/probe_version.h"

namespace {

// The process's exit codes, also written to the JSON summary as exit_status. Scripts may test the
// numbers, so a new case should take a new number.
enum ExitStatus : int {
  kExitOk = 0,
  kExitStreamDamaged = 1,
  kExitUsage = 2,
  kExitNotLoaded = 3,
  kExitNoDevice = 4,
  kExitTuneFailed = 5,
  kExitNoData = 6,
  kExitOutput = 7,
};

// The host's text buffers: the plug-in writes at most 128 bytes into the
// status ones; the description may be longer.
enum : size_t { kTextBuffer = 512 };

// The report goes to standard output, or to standard error when standard
// output carries the stream or the JSON.
FILE* Report = stdout;

// Hands status back so that callers can return the call itself. It releases nothing: whoever calls
// it unloads the plug-in first where that is due.
int Fail(RunFacts* facts, int status, const std::string& message) {
  // Whatever the report said so far comes first.
  fflush(Report);
  // Flushed on its own because Report may be standard error while standard output still holds
  // text.
  fflush(stdout);
  fprintf(stderr, "probe: %s\n", message.c_str());
  facts->Result = message;
  facts->ExitStatus = status;
  return status;
}

// Ties the lock's life to the record the plug-in is given. The record must therefore outlive the
// plug-in's use of it, up to DeInit; a copy would destroy the same lock twice.
struct HostRecord {
  SourceContext Context{};
  HostRecord() { ProbeInitHostLock(&Context.HostLock); }
  ~HostRecord() { ProbeDestroyHostLock(&Context.HostLock); }
  // The one owner of the lock.
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;
};

// The simulated driver's end of a play-once replay; real drivers lack it.
typedef int32_t(TARVIO_CDECL* StreamEndedFunction)(void);

// The address is copied bytewise because C++ does not guarantee a cast from an object pointer to a
// function pointer; the assertion keeps the sizes equal. A function that was not found stays null,
// and Capture then skips that check.
StreamEndedFunction FindStreamEnded(const std::string& driverPath) {
  void* address = ProbeDriverFunction(driverPath, "TarvioSimStreamEnded");
  StreamEndedFunction function = nullptr;
  static_assert(sizeof function == sizeof address);
  memcpy(&function, &address, sizeof function);
  return function;
}

// Polls the status once a second and the stop conditions every 100 ms,
// until the time is over (never for 0 seconds), a stop is asked for, the
// stream ends or the output fails.
CaptureEnd Capture(const PluginApi& plugin, const ProbeOptions& options,
                   StreamEndedFunction streamEnded, FILE* jsonLines, RunFacts* facts) {
  using Clock = std::chrono::steady_clock;
  const bool terminal = ProbeIsTerminal(Report);
  const Clock::time_point start = Clock::now();
  auto report = std::make_unique<ProbeStreamReport>();
  uint64_t lastBytes = 0;
  double lastElapsed = 0;
  size_t lastLength = 0;
  const double seconds = options.Seconds;
  CaptureEnd end = CaptureEnd::NotStarted;
  // Each pass ends in one sample. With 2.5 seconds asked for, the targets are 1, 2 and 2.5, and
  // the third ends the capture; with 0 they go on as 1, 2, 3 until something else ends it.
  for (int tick = 1; end == CaptureEnd::NotStarted; ++tick) {
    const double target = seconds > 0 && seconds < tick ? seconds : tick;
    // Counted from the start, not from the previous sample, so that the time spent on printing
    // does not add up to a drift.
    const Clock::time_point due =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(target));
    for (;;) {
      const Clock::time_point now = Clock::now();
      // A request to stop wins over the other reasons when several hold at once.
      if (ProbeStopRequested()) {
        end = CaptureEnd::Stopped;
      } else if (streamEnded != nullptr && streamEnded() == 1) {
        end = CaptureEnd::EndOfStream;
      } else {
        ProbeHelperReport(report.get());
        if (report->OutputFailed != 0) end = CaptureEnd::OutputFailed;
      }
      // Tested after the stop conditions, so they are checked at least once per tick even when the
      // due time has already passed.
      if (end != CaptureEnd::NotStarted || now >= due) break;
      const Clock::time_point step = now + std::chrono::milliseconds(100);
      // Never past the due time: with 30 ms left it sleeps 30 ms, not 100.
      std::this_thread::sleep_until(step < due ? step : due);
    }
    // Only when nothing else ended the wait, so a stop or a failed output in the last interval
    // keeps its own reason.
    if (end == CaptureEnd::NotStarted && seconds > 0 && target >= seconds) {
      end = CaptureEnd::TimeOver;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // A stop between two seconds still shows the last part of the stream.
    if (end != CaptureEnd::NotStarted && end != CaptureEnd::TimeOver &&
        elapsed - lastElapsed < 0.05) {
      // Less than 50 ms after the last sample, another would hold next to nothing and its rate
      // would be erratic. A stop this early in the capture leaves the list of samples empty, which
      // Run and JsonSummary allow for.
      break;
    }
    // Read again because a stop or the stream's end leaves the wait before its own reading, which
    // would make the last sample up to 100 ms old.
    ProbeHelperReport(report.get());
    // Starts out empty, so the parsers see a terminated string even if the plug-in writes nothing.
    char signal[kTextBuffer] = "";
    char misc[kTextBuffer] = "";
    plugin.GetSignalString(signal);
    plugin.GetMiscString(misc);
    StatusSample sample;
    sample.ElapsedSeconds = elapsed;
    sample.Bytes = report->Totals.Bytes;
    const double interval = elapsed - lastElapsed;
    // Over the real interval, not a nominal second: 1,250,000 new bytes in 0.5 s are 10,000,000
    // bits, thus 20,000,000 bit/s.
    sample.BitsPerSecond =
        interval > 0 ? static_cast<double>(sample.Bytes - lastBytes) * 8.0 / interval : 0.0;
    ParseSignalLine(signal, &sample.Signal);
    ParseMiscLine(misc, &sample.Signal);
    facts->Samples.push_back(sample);
    std::string line = FormatStatusLine(elapsed, sample.Bytes, sample.BitsPerSecond, signal, misc);
    if (terminal) {
      // Rewritten in place; blanks wipe what a longer line left behind.
      const size_t length = line.size();
      // After a line of 60 characters one of 55 gets five blanks. The length kept for the next
      // round is the one without blanks, or the padding would never shrink.
      if (length < lastLength) line.append(lastLength - length, ' ');
      lastLength = length;
      fprintf(Report, "\r%s", line.c_str());
    } else {
      fprintf(Report, "%s\n", line.c_str());
    }
    fflush(Report);
    if (jsonLines != nullptr) {
      fprintf(jsonLines, "%s\n", JsonSample(sample).c_str());
      // Flushed line by line, so that a program reading along gets each sample as it is taken.
      fflush(jsonLines);
    }
    lastBytes = sample.Bytes;
    lastElapsed = elapsed;
  }
  // Leaves the line that was being rewritten, so that the next text starts on a fresh one.
  if (terminal) fprintf(Report, "\n");
  if (end == CaptureEnd::Stopped) fprintf(Report, "Stopped:   on request (Ctrl-C or a signal)\n");
  if (end == CaptureEnd::EndOfStream) fprintf(Report, "Ended:     the driver's stream ended\n");
  return end;
}

// The driver's tuners, as it reports them to the plug-in.
void TARVIO_STDCALL ListTuner(int32_t id, const char* name, int32_t tunerType) {
  // Stays in force for types 1 to 5; the ranges below do not overlap, so their order does not
  // matter.
  const char* family = "satellite";
  if (tunerType >= 6 && tunerType <= 7) family = "terrestrial";
  if (tunerType >= 8 && tunerType <= 9) family = "cable";
  if (tunerType == 10) family = "ATSC";
  if (tunerType >= 11 && tunerType <= 12) family = "frequency only (no command line)";
  if (tunerType < 1 || tunerType > 12) family = "satellite (no command line)";
  fprintf(Report, "%4d  %4d  %-34s %s\n", static_cast<int>(id), static_cast<int>(tunerType),
          family, name != nullptr ? name : "");
}
void TARVIO_STDCALL ListTunerWithoutType(int32_t id, const char* name) {
  // Same column widths as ListTuner, with a dash for the type, so that the heading printed by
  // ListTuners fits both.
  fprintf(Report, "%4d     -  %-34s %s\n", static_cast<int>(id), "(not reported)",
          name != nullptr ? name : "");
}

// Asks the driver directly, so the plug-in has to be loaded but not initialized. The entry point
// that reports types is preferred; the other serves only when that one is absent.
int ListTuners(const ProbeOptions& options, RunFacts* facts) {
  typedef int32_t(TARVIO_CDECL * WithType)(DeviceReportWithTypeCallback);
  typedef int32_t(TARVIO_CDECL * WithoutType)(DeviceReportCallback);
  void* withType = ProbeDriverFunction(options.DriverPath, "CheckForDVBExEx");
  void* withoutType = ProbeDriverFunction(options.DriverPath, "CheckForDVBEx");
  if (withType == nullptr && withoutType == nullptr) {
    return Fail(facts, kExitNoDevice,
                "the driver cannot list its tuners (no CheckForDVBExEx or CheckForDVBEx)");
  }
  fprintf(Report, "  Id  Type  Family                             Name\n");
  int32_t result = 0;
  if (withType != nullptr) {
    WithType check;
    memcpy(&check, &withType, sizeof check);
    // The rows are printed by the callback while this call runs, which is why the heading comes
    // first.
    result = check(ListTuner);
  } else {
    WithoutType check;
    memcpy(&check, &withoutType, sizeof check);
    result = check(ListTunerWithoutType);
  }
  // Rows may already have been printed by then; the status still says that the list cannot be
  // relied on.
  if (result == 0) return Fail(facts, kExitNoDevice, "the driver's device check failed");
  fflush(Report);
  return kExitOk;
}

// --diseqc: the command goes to the plug-in as the probe's host passes raw
// commands, its address and its length in bytes; the plug-in hands both on
// to the driver's SendDiseqCmd unread.
void SendDiseqcCommand(const PluginApi& plugin, const std::vector<uint8_t>& command) {
  std::string bytes;
  for (const uint8_t byte : command) {
    // A blank, two digits and the terminator. The blank before each byte also separates the first
    // one from the label: E0 10 is printed as " E0 10".
    char hex[4];
    snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(byte));
    bytes += hex;
  }
  // The plug-in gets the address of the caller's own bytes, not a copy; they belong to the
  // options, which last for the whole run.
  const int32_t answer = plugin.SendDiSEqC(reinterpret_cast<intptr_t>(command.data()),
                                           static_cast<intptr_t>(command.size()));
  if (answer != 0) {
    fprintf(Report, "DiSEqC:   %s sent, answer %d\n", bytes.c_str(), static_cast<int>(answer));
  } else {
    fprintf(Report, "DiSEqC:   %s not sent (the driver lacks SendDiseqCmd or refused it)\n",
            bytes.c_str());
  }
}

// Loads the plug-in, or says why not.
int LoadThePlugin(const ProbeOptions& options, PluginApi* plugin, RunFacts* facts) {
  // The default file name is appended to this as it stands, with no separator put in between.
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
      // Whether the file exists tells a wrong path from a library that is there but could not be
      // loaded, often for want of another one it needs.
      if (ProbeFileExists(pluginPath.c_str())) {
        return Fail(facts, kExitNotLoaded,
                    "cannot load the plug-in " + pluginPath + ": " + error +
                        " (is the tuner driver or Quorvel_SourceHelper missing?)");
      }
      return Fail(facts, kExitNotLoaded, "no plug-in at " + pluginPath);
    case PluginLoadResult::NotAPlugin:
      // Leaves the switch for the common message below, which carries the loader's own reason.
      break;
  }
  return Fail(facts, kExitNotLoaded, pluginPath + ": " + error);
}

// Takes one plug-in from loading to unloading and fills facts on the way, so that main can write a
// summary even for a run that broke off. Once loaded, the plug-in is unloaded on every way out;
// once Init has succeeded, DeInit comes before that. New exits must keep this order.
int Run(const ProbeOptions& options, FILE* jsonLines, RunFacts* facts) {
  PluginApi plugin;
  const int loaded = LoadThePlugin(options, &plugin, facts);
  if (loaded != kExitOk) return loaded;
  // Leaves before Init, so listing the tuners does not claim a device.
  if (options.List) {
    const int listed = ListTuners(options, facts);
    UnloadPlugin(&plugin);
    return listed;
  }

  facts->Plugin = ProbePluginVersionLine(plugin.Library);
  fprintf(Report, "Plug-in:   %s\n", facts->Plugin.c_str());

  char description[kTextBuffer] = "";
  char usage[kTextBuffer] = "";
  int32_t zero = 0;
  int32_t blockSize = 0;
  int32_t flags = 0;
  // Asked twice: before Init the text names the source, after it the device, together with the
  // flags that go into the report.
  plugin.GetDescription(description, usage, &zero, &blockSize, &flags);
  facts->Source.assign(description);
  fprintf(Report, "Source:    %s\n", description);

  std::string why;
  // An explicit --silent wins, then --no-silent; only without both is the default asked, and only
  // then does why hold a reason to print.
  const bool silent =
      options.Silent || (!options.NoSilent && ProbeSilentByDefault(&why));
  facts->Silent = silent;
  if (silent && !options.Silent) {
    fprintf(Report, "Silent:    yes, %s (--no-silent shows the plug-in's messages)\n",
            why.c_str());
  }

  auto record = std::make_unique<HostRecord>();
  SourceContext* context = &record->Context;
  context->DeviceId = options.DeviceId;
  context->SilentMode = silent ? 1 : 0;
  context->StreamId = options.StreamId;
  SetHostWindow(context, nullptr);
  // A failed Init is not followed by DeInit, only by unloading.
  if (plugin.Init(context) == 0) {
    UnloadPlugin(&plugin);
    return Fail(facts, kExitNoDevice,
                "no device: Quorvel_Init could not start device " +
                    std::to_string(options.DeviceId) + " (probe --list shows the tuners)");
  }
  plugin.GetDescription(description, usage, &zero, &blockSize, &flags);
  facts->Device.assign(description);
  facts->Flags = flags;
  fprintf(Report, "Device:    %s\n", description);
  fprintf(Report, "Flags:     0x%x: %s\n", static_cast<unsigned>(flags),
          DescribeFlags(flags).c_str());
  fprintf(Report, "Arguments: %s\n", usage);

  // The host hands its own command-line text; the plug-in may rewrite it.
  std::vector<char> arguments(options.TuningArguments.begin(), options.TuningArguments.end());
  // Also gives an empty command line one valid byte, so the plug-in gets an empty string and not
  // possibly a null pointer.
  arguments.push_back('\0');
  fflush(Report);
  plugin.ParseCommandLine(context, arguments.data(), silent ? 1 : 0);
  // The dialog's host value is the record; the helper fills it.
  if (plugin.TuneDialog(reinterpret_cast<intptr_t>(context)) == 0) {
    auto dialog = std::make_unique<ProbeStreamReport>();
    // Fetched before the plug-in is shut down and unloaded, so that the reason for the refusal is
    // in hand when the message is put together.
    ProbeHelperReport(dialog.get());
    plugin.DeInit();
    UnloadPlugin(&plugin);
    const std::string given =
        options.TuningArguments.empty() ? "none given" : "\"" + options.TuningArguments + "\"";
    const char* because = dialog->DialogRefusal == kDialogInputEnded
                              ? "and the input ended before every value was given"
                              : "and there is no terminal to ask on";
    return Fail(facts, kExitUsage,
                "no tuning parameters: the arguments were missing or wrong (" + given + "), " +
                    because);
  }

  // Only after the tuning parameters are accepted, and before Tune.
  if (!options.DiseqcCommand.empty()) SendDiseqcCommand(plugin, options.DiseqcCommand);
  char tuner[kTextBuffer] = "";
  if (plugin.Tune() == 0) {
    // Must come before DeInit and unloading: the text, here the reason for the failure, comes from
    // the plug-in.
    plugin.GetTunerString(tuner);
    facts->Tuned.assign(tuner);
    plugin.DeInit();
    UnloadPlugin(&plugin);
    return Fail(facts, kExitTuneFailed, std::string("Failed tune: ") + tuner);
  }
  plugin.GetTunerString(tuner);
  facts->Tuned.assign(tuner);
  fprintf(Report, "Tuned:     %s\n", tuner);

  ProbeCaptureSettings settings;
  // Both settings point into the options without copying; an empty path means no output and a null
  // PID table means every packet.
  settings.OutputPath = options.OutputPath.c_str();
  settings.WantedPids = options.WantedPids.empty() ? nullptr : options.WantedPids.data();
  // The output is open and the checks are reset before Start, as blocks may arrive as soon as it
  // runs. If it fails, nothing has been started, so there is no Stop.
  if (ProbeHelperBeginCapture(&settings) == 0) {
    plugin.DeInit();
    UnloadPlugin(&plugin);
    return Fail(facts, kExitOutput, "cannot create the output file " + options.OutputPath);
  }
  facts->Output = options.OutputPath == "-" ? "standard output" : options.OutputPath;
  facts->Pids = options.PidsText;
  char length[48] = "until stopped";
  if (options.Seconds > 0) snprintf(length, sizeof length, "%.1f s", options.Seconds);
  fprintf(Report, "Capturing: %s%s%s%s%s\n", length, facts->Output.empty() ? "" : " to ",
          facts->Output.c_str(), options.PidsText.empty() ? "" : ", PIDs ",
          options.PidsText.c_str());
  fflush(Report);

  // Looked up once and used only inside Capture, which returns before anything is unloaded.
  const StreamEndedFunction streamEnded = FindStreamEnded(options.DriverPath);
  using Clock = std::chrono::steady_clock;
  // This and the wall clock enclose Start, the capture and Stop, so the rate in the summary covers
  // a little more time than the samples do.
  const double cpuBefore = ProbeCpuSeconds();
  const Clock::time_point started = Clock::now();
  // From here a Ctrl-C stops the capture instead of ending the process.
  ProbeInstallStopHandler();
  // A failed Start skips Capture, but Stop and the shutdown below still run, so both outcomes
  // share one way out.
  const int32_t startResult = plugin.Start();
  if (startResult != 0) facts->End = Capture(plugin, options, streamEnded, jsonLines, facts);
  const int32_t stopResult = plugin.Stop();
  facts->Timing.WallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  facts->Timing.CpuSeconds = ProbeCpuSeconds() - cpuBefore;
  // Stop comes first, so that the stream has been halted before the output is closed.
  const bool written = ProbeHelperEndCapture() != 0;
  facts->Report = std::make_unique<ProbeStreamReport>();
  const ProbeStreamReport& report = *facts->Report;
  // The final figures, taken after the output is closed so that a failure at that point is
  // included. The copy belongs to facts and stays valid after the unloading.
  ProbeHelperReport(facts->Report.get());
  plugin.DeInit();
  UnloadPlugin(&plugin);

  // Everything is released by now, so a plain return will do. Captured stays unset, which keeps
  // the stream's figures out of the JSON.
  if (startResult == 0) {
    return Fail(facts, kExitNoData, "no data: Quorvel_Start failed (the driver refused the filter)");
  }
  facts->Captured = true;
  // Only a warning: the verdict rests on the stream and the output, and the exit status does not
  // change.
  if (stopResult == 0) {
    fflush(Report);
    fprintf(stderr, "probe: warning: Quorvel_Stop returned 0\n");
  }
  // A capture that ended before its first sample has no signal figures; a default set stands in.
  PrintSummary(Report, report, facts->Timing,
               facts->Samples.empty() ? SignalFigures{} : facts->Samples.back().Signal);
  const char* problem = CaptureProblem(report);
  std::string result;
  int status = kExitOk;
  // An incomplete output outranks damage in the stream: when both occur, the result and the exit
  // status speak of the output.
  if (!written) {
    result = report.OutputFailed != 0 && options.OutputPath == "-"
                 ? "FAILED, the output was not written completely (the reader closed the pipe?)"
                 : "FAILED, the output file was not written completely";
    status = kExitOutput;
  } else if (problem != nullptr) {
    result = std::string("FAILED, ") + problem;
    // Without a single byte the status is 6, no data; with some bytes but a problem among them it
    // is 1, stream damaged.
    status = report.Totals.Bytes == 0 ? kExitNoData : kExitStreamDamaged;
  } else if (facts->End == CaptureEnd::EndOfStream) {
    result = "OK, end of stream";
  } else if (facts->End == CaptureEnd::Stopped) {
    result = "OK, stopped, stream received without loss";
  } else {
    result = "OK, stream received without loss";
  }
  // Tells a fault found in a replay that ran to its end from one in a capture that was cut off.
  if (problem != nullptr && facts->End == CaptureEnd::EndOfStream) result += " (end of stream)";
  fprintf(Report, "Result:    %s\n", result.c_str());
  fflush(Report);
  facts->Result = result;
  facts->ExitStatus = status;
  if (status == kExitNoData) {
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.1f", facts->Timing.WallSeconds);
    const std::string message =
        std::string("no data: the driver delivered nothing in ") + seconds + " s";
    // Prints the message to standard error too, but also puts it into facts as the result; the
    // next line restores the text of the Result line for the JSON summary.
    Fail(facts, kExitNoData, message);
    facts->Result = result;
  }
  return status;
}

// Opens FILE, or standard output for "-"; null when it cannot be created.
FILE* OpenReportFile(const std::string& path) {
  if (path == "-") return stdout;
  return fopen(path.c_str(), "w");
}

bool CloseReportFile(FILE* file) {
  // Standard output is flushed but stays open, since other code may still write to it.
  if (file == stdout) return fflush(file) == 0;
  const bool flushed = fflush(file) == 0;
  // The file is closed even after a failed flush, hence fclose on the left of the test. Data may
  // fail to reach the disk as late as here, so both results count.
  return fclose(file) == 0 && flushed;
}

}  // namespace

int main(int argc, char** argv) {
  ProbeOptions options;
  std::string error;
  if (!ParseProbeOptions(argc, argv, &options, &error)) {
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
  // Settled before anything is reported, so that no report line gets into the stream or the JSON
  // on standard output.
  if (options.OutputPath == "-" || options.JsonPath == "-") {
    Report = stderr;
  } else {
    ProbeStdoutForReport();
  }
  RunFacts facts;
  facts.DeviceId = options.DeviceId;
  facts.TuningArguments = options.TuningArguments;
  // Created first: a name that cannot be written is known before the capture.
  FILE* json = nullptr;
  if (!options.JsonPath.empty()) {
    json = OpenReportFile(options.JsonPath);
    if (json == nullptr) {
      fprintf(stderr, "probe: cannot create the JSON file %s\n", options.JsonPath.c_str());
      return kExitOutput;
    }
  }
  FILE* plot = nullptr;
  if (!options.PlotPath.empty()) {
    plot = fopen(options.PlotPath.c_str(), "w");
    if (plot == nullptr) {
      if (json != nullptr) CloseReportFile(json);
      fprintf(stderr, "probe: cannot create the plot file %s\n", options.PlotPath.c_str());
      return kExitOutput;
    }
  }
  // Null unless JSON lines were asked for; the file then gets the summary alone, without the
  // samples.
  int status = Run(options, options.JsonLines ? json : nullptr, &facts);
  if (json != nullptr) {
    // Written whether or not the run succeeded, as the last line after any samples.
    fprintf(json, "%s\n", JsonSummary(facts).c_str());
    if (!CloseReportFile(json)) {
      fprintf(stderr, "probe: the JSON file %s was not written completely\n",
              options.JsonPath.c_str());
      // Replaces success only: an earlier failure, say 5 for a failed tune, remains the exit
      // status.
      if (status == kExitOk) status = kExitOutput;
    }
  }
  if (plot != nullptr) {
    const std::string title = facts.Tuned.empty() ? facts.Device : facts.Device + ": " + facts.Tuned;
    // Samples may be empty here when the run failed early; the file was already created, so it is
    // written all the same.
    const bool drawn = WritePlot(plot, facts.Samples, title);
    // Closing stands first in the test, so the file is closed even when drawing failed.
    if (!CloseReportFile(plot) || !drawn) {
      fprintf(stderr, "probe: the plot file %s was not written completely\n",
              options.PlotPath.c_str());
      if (status == kExitOk) status = kExitOutput;
    }
  }
  return status;
}
