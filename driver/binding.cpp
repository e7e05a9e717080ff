#include "driver/binding.h"

#include <string.h>

#include "platform/platform.h"
#include "plugin/state.h"

#define TARVIO_ENTRY_POINT_ROW(name, mandatory, params, args) \
  {#name, offsetof(DriverFunctions, name), mandatory != 0},
const DriverEntryPoint kDriverEntryPoints[] = {TARVIO_ENTRY_POINTS(TARVIO_ENTRY_POINT_ROW)};
#undef TARVIO_ENTRY_POINT_ROW
const size_t kDriverEntryPointCount = sizeof kDriverEntryPoints / sizeof kDriverEntryPoints[0];

static_assert(sizeof(DriverFunctions) == 53 * sizeof(PlatformProc));

int BindDriver() {
  if (DriverLibrary != nullptr) return BindOk;
  void* library = PlatformLoadLibrary("tarvio.dll");
  if (library == nullptr) return BindLibraryNotLoaded;

  bool mandatoryMissing = false;
  for (size_t i = 0; i < kDriverEntryPointCount; ++i) {
    const DriverEntryPoint& entry = kDriverEntryPoints[i];
    PlatformProc address = PlatformResolve(library, entry.Name);
    memcpy(reinterpret_cast<unsigned char*>(&DriverTable) + entry.Offset, &address,
           sizeof address);
    if (address == nullptr && entry.Mandatory) mandatoryMissing = true;
  }
  if (mandatoryMissing) {
    PlatformFreeLibrary(library);
    memset(&DriverTable, 0, sizeof DriverTable);
    return BindMandatoryMissing;
  }
  DriverLibrary = library;
  return BindOk;
}

void UnbindDriver() {
  if (DriverLibrary != nullptr) PlatformFreeLibrary(DriverLibrary);
  DriverLibrary = nullptr;
}
