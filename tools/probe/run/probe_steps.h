// The steps of a probe run that must be undone, each held by one owner
// whose destructor undoes it: whatever way the run ends (success, a
// failure, a stop on request), the clean-up is the same and comes in the
// reverse order of the steps: stop the capture, close the output,
// de-initialise the device, unload the plug-in.
#pragma once

#include <stdint.h>

#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/run/plugin_api.h"

// The plug-in library, loaded; unloaded when this ends.
class LoadedPlugin {
 public:
  LoadedPlugin() = default;
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;
  ~LoadedPlugin() { UnloadPlugin(&Api); }

  PluginApi Api;  // filled by LoadPlugin
};

// The device the plug-in started with Quorvel_Init; Quorvel_DeInit when
// this ends.
class InitialisedDevice {
 public:
  explicit InitialisedDevice(const PluginApi& plugin) : Plugin(plugin) {}
  InitialisedDevice(const InitialisedDevice&) = delete;
  InitialisedDevice& operator=(const InitialisedDevice&) = delete;
  ~InitialisedDevice() { DeInit(); }

  bool Init(SourceContext* context) {
    Initialised = Plugin.Init(context) != 0;
    return Initialised;
  }
  // Quorvel_DeInit before this ends; once only.
  void DeInit() {
    if (!Initialised) return;
    Initialised = false;
    Plugin.DeInit();
  }

 private:
  const PluginApi& Plugin;
  bool Initialised = false;
};

// The helper's capture: the output open and the checks running; closed
// when this ends.
class OpenOutput {
 public:
  OpenOutput() = default;
  OpenOutput(const OpenOutput&) = delete;
  OpenOutput& operator=(const OpenOutput&) = delete;
  ~OpenOutput() { Close(); }

  bool Open(const ProbeCaptureSettings& settings) {
    IsOpen = ProbeHelperBeginCapture(&settings) != 0;
    return IsOpen;
  }
  // True when everything reached the output (also when already closed).
  bool Close() {
    if (!IsOpen) return Complete;
    IsOpen = false;
    Complete = ProbeHelperEndCapture() != 0;
    return Complete;
  }

 private:
  bool IsOpen = false;
  bool Complete = true;
};

// Quorvel_Start called; Quorvel_Stop when this ends. The stop follows a
// start that failed as well, as the host does.
class StartedCapture {
 public:
  explicit StartedCapture(const PluginApi& plugin) : Plugin(plugin) {}
  StartedCapture(const StartedCapture&) = delete;
  StartedCapture& operator=(const StartedCapture&) = delete;
  ~StartedCapture() { Stop(); }

  int32_t Start() {
    Called = true;
    return Plugin.Start();
  }
  // Quorvel_Stop's result; 1 when there is nothing (more) to stop.
  int32_t Stop() {
    if (!Called) return 1;
    Called = false;
    return Plugin.Stop();
  }

 private:
  const PluginApi& Plugin;
  bool Called = false;
};
