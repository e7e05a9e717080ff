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

#include "tools/probe/plugin_api.h"
#include "tools/probe/probe_helper.h"
#include "tools/probe/probe_options.h"
#include "tools/probe/probe_os.h"
#include "tools/probe/probe_report.h"
#include "tools/probe/probe_version.h"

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
};

// The host's text buffers: the plug-in writes at most 128 bytes into the
// status ones; the description may be longer.
enum : size_t { kTextBuffer = 512 };

int Fail(int status, const std::string& message) {
  fprintf(stderr, "probe: %s\n", message.c_str());
  return status;
}

struct HostRecord {
  SourceContext Context{};
  HostRecord() { ProbeInitHostLock(&Context.HostLock); }
  ~HostRecord() { ProbeDestroyHostLock(&Context.HostLock); }
};

// Prints the status once a second until the capture time is over.
void ShowStatus(const PluginApi& plugin, double seconds) {
  using Clock = std::chrono::steady_clock;
  const bool terminal = ProbeStdoutIsTerminal();
  const Clock::time_point start = Clock::now();
  auto report = std::make_unique<ProbeStreamReport>();
  uint64_t lastBytes = 0;
  double lastElapsed = 0;
  size_t lastLength = 0;
  for (int tick = 1;; ++tick) {
    const double target = tick < seconds ? tick : seconds;
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(target)));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    ProbeHelperReport(report.get());
    char signal[kTextBuffer] = "";
    char misc[kTextBuffer] = "";
    plugin.GetSignalString(signal);
    plugin.GetMiscString(misc);
    const uint64_t bytes = report->Totals.Bytes;
    const double interval = elapsed - lastElapsed;
    const double rate =
        interval > 0 ? static_cast<double>(bytes - lastBytes) * 8.0 / interval : 0.0;
    std::string line = FormatStatusLine(elapsed, bytes, rate, signal, misc);
    if (terminal) {
      // Rewritten in place; blanks wipe what a longer line left behind.
      const size_t length = line.size();
      if (length < lastLength) line.append(lastLength - length, ' ');
      lastLength = length;
      printf("\r%s", line.c_str());
    } else {
      printf("%s\n", line.c_str());
    }
    fflush(stdout);
    lastBytes = bytes;
    lastElapsed = elapsed;
    if (target >= seconds) break;
  }
  if (terminal) printf("\n");
}

int Run(const ProbeOptions& options) {
  const std::string folder = ProbeExecutableFolder();
  if (!options.DriverPath.empty()) {
    // Loaded first, the driver is the one the plug-in's search finds.
    std::string reason;
    if (ProbeLoadLibrary(options.DriverPath.c_str(), &reason) == nullptr) {
      return Fail(kExitNotLoaded, "no driver: " + options.DriverPath + ": " + reason);
    }
  }
  const std::string pluginPath =
      options.PluginPath.empty() ? folder + kProbePluginFile : options.PluginPath;
  PluginApi plugin;
  std::string error;
  switch (LoadPlugin(pluginPath, &plugin, &error)) {
    case PluginLoadResult::Loaded:
      break;
    case PluginLoadResult::NoDriver:
      return Fail(kExitNotLoaded, std::string("no driver: the plug-in could not bind the tuner "
                                              "driver ") +
                                      kProbeDriverFile +
                                      " (not found, or a mandatory entry point missing)");
    case PluginLoadResult::NotLoaded:
      if (ProbeFileExists(pluginPath.c_str())) {
        return Fail(kExitNotLoaded, "cannot load the plug-in " + pluginPath + ": " + error +
                                        " (is the tuner driver or Quorvel_SourceHelper missing?)");
      }
      return Fail(kExitNotLoaded, "no plug-in at " + pluginPath);
    case PluginLoadResult::NotAPlugin:
      return Fail(kExitNotLoaded, pluginPath + ": " + error);
  }

  printf("Plug-in:   %s\n", ProbePluginVersionLine(plugin.Library).c_str());

  char description[kTextBuffer] = "";
  char usage[kTextBuffer] = "";
  int32_t zero = 0;
  int32_t blockSize = 0;
  int32_t flags = 0;
  plugin.GetDescription(description, usage, &zero, &blockSize, &flags);
  printf("Source:    %s\n", description);

  auto record = std::make_unique<HostRecord>();
  SourceContext* context = &record->Context;
  context->DeviceId = options.DeviceId;
  context->SilentMode = options.Silent ? 1 : 0;
  context->StreamId = options.StreamId;
  SetHostWindow(context, nullptr);
  if (plugin.Init(context) == 0) {
    UnloadPlugin(&plugin);
    return Fail(kExitNoDevice, "no device: Quorvel_Init could not start device " +
                                   std::to_string(options.DeviceId));
  }
  plugin.GetDescription(description, usage, &zero, &blockSize, &flags);
  printf("Device:    %s (flags 0x%x)\n", description, static_cast<unsigned>(flags));
  printf("Arguments: %s\n", usage);

  // The host hands its own command-line text; the plug-in may rewrite it.
  std::vector<char> arguments(options.TuningArguments.begin(), options.TuningArguments.end());
  arguments.push_back('\0');
  plugin.ParseCommandLine(context, arguments.data(), options.Silent ? 1 : 0);
  // The dialog's host value is the record; the helper fills it.
  if (plugin.TuneDialog(reinterpret_cast<intptr_t>(context)) == 0) {
    plugin.DeInit();
    UnloadPlugin(&plugin);
    const std::string given =
        options.TuningArguments.empty() ? "none given" : "\"" + options.TuningArguments + "\"";
    return Fail(kExitUsage, "no tuning parameters: the arguments were missing or wrong (" +
                                given + "), and there is no terminal to ask on");
  }

  char tuner[kTextBuffer] = "";
  if (plugin.Tune() == 0) {
    plugin.GetTunerString(tuner);
    plugin.DeInit();
    UnloadPlugin(&plugin);
    return Fail(kExitTuneFailed, std::string("Failed tune: ") + tuner);
  }
  plugin.GetTunerString(tuner);
  printf("Tuned:     %s\n", tuner);

  if (ProbeHelperBeginCapture(options.OutputPath.c_str()) == 0) {
    plugin.DeInit();
    UnloadPlugin(&plugin);
    return Fail(kExitOutput, "cannot create the output file " + options.OutputPath);
  }
  printf("Capturing: %.1f s%s%s\n", options.Seconds,
         options.OutputPath.empty() ? "" : " to ", options.OutputPath.c_str());
  fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const double cpuBefore = ProbeCpuSeconds();
  const Clock::time_point started = Clock::now();
  const int32_t startResult = plugin.Start();
  if (startResult != 0) ShowStatus(plugin, options.Seconds);
  const int32_t stopResult = plugin.Stop();
  CaptureTiming timing;
  timing.WallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  timing.CpuSeconds = ProbeCpuSeconds() - cpuBefore;
  const bool written = ProbeHelperEndCapture() != 0;
  auto report = std::make_unique<ProbeStreamReport>();
  ProbeHelperReport(report.get());
  plugin.DeInit();
  UnloadPlugin(&plugin);

  if (startResult == 0) {
    return Fail(kExitNoData, "no data: Quorvel_Start failed (the driver refused the filter)");
  }
  if (stopResult == 0) fprintf(stderr, "probe: warning: Quorvel_Stop returned 0\n");
  PrintSummary(stdout, *report, timing);
  if (!written) {
    printf("Result:    FAILED, the output file was not written completely\n");
    return kExitOutput;
  }
  const char* problem = CaptureProblem(*report);
  if (problem == nullptr) {
    printf("Result:    OK, stream received without loss\n");
    return kExitOk;
  }
  printf("Result:    FAILED, %s\n", problem);
  if (report->Totals.Bytes == 0) {
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.1f", options.Seconds);
    return Fail(kExitNoData, std::string("no data: the driver delivered nothing in ") + seconds +
                                 " s");
  }
  return kExitStreamDamaged;
}

}  // namespace

int main(int argc, char** argv) {
  ProbeOptions options;
  std::string error;
  if (!ParseProbeOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "probe: %s\n\n%s", error.c_str(), kProbeUsage);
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
  return Run(options);
}
