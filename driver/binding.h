// Binding of the tuner driver library at run time.
#pragma once

#include "driver/driver_table.h"

enum : int { BindOk = 0, BindLibraryNotLoaded = -1, BindMandatoryMissing = -2 };

// Loads "tarvio.dll" and resolves every entry point into *table. On BindOk
// *library is the loaded library, which the caller releases with
// PlatformFreeLibrary; on failure *library is null, and when a mandatory
// entry point is missing the library is released again and *table cleared.
int BindDriverLibrary(DriverFunctions* table, void** library);
