/*
 * Turns a loaded module's handle into its file version as four dotted numbers, going from the
 * handle to the path, from there to the version resource and its fixed block, and returns an empty
 * string when a step fails.
 */
#include <stdio.h>

#include <vector>

#include "platform_types.h"
// Not part of the lean windows.h that platform_types.h includes.
#include <winver.h>

#include "tools/probe/os/probe_version.h"

std::string ProbeReadPluginVersion(void* library) {
  // The file the system actually loaded, wherever the search found it.
  char path[MAX_PATH + 1];
  // A result equal to the buffer size means the path was cut.
  const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(library), path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &unused);
  if (size == 0) return "";
  std::vector<char> data(size);
  if (GetFileVersionInfoA(path, 0, size, data.data()) == 0) return "";
  void* fixed = nullptr;
  UINT fixedSize = 0;
  if (VerQueryValueA(data.data(), "\\", &fixed, &fixedSize) == 0 || fixed == nullptr ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return "";
  }
  const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  char text[48];
  // High word first: 0x00010002 and 0x00030004 give 1.2.3.4.
  snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(info->dwFileVersionMS)),
           static_cast<unsigned>(LOWORD(info->dwFileVersionMS)),
           static_cast<unsigned>(HIWORD(info->dwFileVersionLS)),
           static_cast<unsigned>(LOWORD(info->dwFileVersionLS)));
  return text;
}
