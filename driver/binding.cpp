/*
 * Loads the driver library and fills the caller's function table from one macro-generated list of
 * rows, each pairing a name to resolve with the offset where its address goes.
 */
#include "driver/binding.h"

#include <string.h>

#include "platform/platform.h"

#define TARVIO_ENTRY_POINT_ROW(name, mandatory, params, args) \
  {#name, offsetof(DriverFunctions, name), mandatory != 0},
const DriverEntryPoint kDriverEntryPoints[] = {TARVIO_ENTRY_POINTS(TARVIO_ENTRY_POINT_ROW)};
#undef TARVIO_ENTRY_POINT_ROW
const size_t kDriverEntryPointCount = sizeof kDriverEntryPoints / sizeof kDriverEntryPoints[0];

// Adding an entry point means raising this count.
static_assert(sizeof(DriverFunctions) == 53 * sizeof(PlatformProc));

int BindDriverLibrary(DriverFunctions* table, void** library) {
  *library = nullptr;
  void* loaded = PlatformLoadLibrary("tarvio.dll");
  if (loaded == nullptr) return BindLibraryNotLoaded;

  bool mandatoryMissing = false;
  for (size_t i = 0; i < kDriverEntryPointCount; ++i) {
    const DriverEntryPoint& entry = kDriverEntryPoints[i];
    PlatformProc address = PlatformResolve(loaded, entry.Name);
    // A missing entry point is stored as null, which callers can test.
    memcpy(reinterpret_cast<unsigned char*>(table) + entry.Offset, &address, sizeof address);
    if (address == nullptr && entry.Mandatory) mandatoryMissing = true;
  }
  if (mandatoryMissing) {
    PlatformFreeLibrary(loaded);
    // The resolved addresses point into the library just released, so none may stay.
    memset(table, 0, sizeof *table);
    return BindMandatoryMissing;
  }
  *library = loaded;
  return BindOk;
}
