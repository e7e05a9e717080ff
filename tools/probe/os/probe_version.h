// The probe's own version and the version of the plug-in it loaded.
// One reader per system: probe_version_win32.cpp reads the DLL's version
// resource, probe_version_posix.cpp asks the shared object.
#pragma once

#include <string>

#include "quorvel_version.h"

// What "probe --version" prints: the project version it was built with.
inline constexpr char kProbeVersionLine[] = "probe " QUORVEL_VERSION_TEXT;

// The loaded plug-in's file version ("1.0.0.0"); empty when it carries none.
std::string ProbeReadPluginVersion(void* library);

// The probe's "Plug-in:" report line, without the label.
inline std::string ProbePluginVersionLine(void* library) {
  const std::string version = ProbeReadPluginVersion(library);
  return version.empty() ? "Quorvel_TarvioEx, no version information"
                         : "Quorvel_TarvioEx " + version;
}
