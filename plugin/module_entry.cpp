#include "plugin/module_entry.h"

#include <string.h>

#include "platform/platform.h"
#include "plugin/shared_state.h"

ModuleHandleType ModuleHandle;
char IniPath[kPathSize];
DriverFunctions DriverTable;
// The library DriverTable was resolved from; null while unbound. Not static:
// the tests look at it (tests/fakes/module_state.h).
void* DriverLibrary;

void ComputeIniPath() {
  static const char kIniName[] = "Tarvio.ini";
  char folder[kPathSize] = "";
  memset(IniPath, 0, sizeof IniPath);
  size_t pathLength = PlatformHostExecutablePath(folder, sizeof folder);
  // A host path too long for IniPath leaves it empty: the INI is then not
  // read rather than read from a truncated, unrelated path.
  if (pathLength >= sizeof folder) return;
  if (pathLength == 0) {
    folder[0] = '\0';  // not fetched: the bare file name, as the system resolves it
  } else {
    const char separator = PlatformPathSeparator();
    char* lastSeparator = strrchr(folder, separator);
    if (lastSeparator != nullptr) {
      lastSeparator[1] = '\0';
    } else {
      // No folder in the name: the current one.
      folder[0] = '.';
      folder[1] = separator;
      folder[2] = '\0';
    }
  }
  size_t folderLength = strlen(folder);
  if (folderLength + sizeof kIniName > sizeof IniPath) return;
  memcpy(IniPath, folder, folderLength + 1);
  memcpy(IniPath + folderLength, kIniName, sizeof kIniName);
}

bool ProcessAttach(ModuleHandleType module) {
  ModuleHandle = module;
  ComputeIniPath();
  return BindDriver() == BindOk;
}

void ProcessDetach(bool terminating) {
  if (!terminating) UnbindDriver();
}

int BindDriver() {
  if (DriverLibrary != nullptr) return BindOk;
  return BindDriverLibrary(&DriverTable, &DriverLibrary);
}

void UnbindDriver() {
  if (DriverLibrary != nullptr) PlatformFreeLibrary(DriverLibrary);
  DriverLibrary = nullptr;
}

void ResetModuleEntry() {
  ModuleHandle = ModuleHandleType();
  memset(IniPath, 0, sizeof IniPath);
  memset(&DriverTable, 0, sizeof DriverTable);
  DriverLibrary = nullptr;
}
