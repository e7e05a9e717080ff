#include <string.h>

#include "tools/probe/os/probe_os.h"
#include "tools/probe/os/probe_version.h"

std::string ProbeReadPluginVersion(void* library) {
  // Only the shared-object build exports it; the Windows DLL has a version
  // resource instead.
  void* address = ProbeResolve(library, "QuorvelPluginVersion");
  if (address == nullptr) return "";
  const char* (*version)(void) = nullptr;
  static_assert(sizeof version == sizeof address);
  memcpy(&version, &address, sizeof version);
  const char* text = version();
  return text != nullptr ? text : "";
}
