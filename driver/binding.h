// Binding of the tuner driver library at run time.
#pragma once

enum : int { BindOk = 0, BindLibraryNotLoaded = -1, BindMandatoryMissing = -2 };

// Loads "tarvio.dll" and resolves every entry point into DriverTable.
int BindDriver();
// Releases the driver library, if held.
void UnbindDriver();
