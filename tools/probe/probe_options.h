// The probe's command line.
#pragma once

#include <stdint.h>

#include <string>

struct ProbeOptions {
  int32_t DeviceId = 0;
  double Seconds = 5;
  std::string OutputPath;  // empty: the stream is checked, not kept
  bool Silent = false;
  std::string PluginPath;  // empty: beside the probe
  std::string DriverPath;  // empty: the plug-in finds the driver itself
  int32_t StreamId = -1;
  std::string TuningArguments;  // the rest of the command line, joined by blanks
  bool Help = false;
  bool Version = false;  // --version: print the probe's version and stop
};

// Parses argv; false with a message in error on a bad command line.
bool ParseProbeOptions(int argc, char** argv, ProbeOptions* options, std::string* error);

extern const char kProbeUsage[];
