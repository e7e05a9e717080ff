// What the library does when it is loaded into and unloaded from a process.
// It owns ModuleHandle, IniPath and DriverTable (plugin/shared_state.h) and the
// driver library that DriverTable was resolved from.
#pragma once

#include "driver/binding.h"
#include "platform_types.h"

// Keeps the module handle, computes IniPath and binds the driver. False makes
// the load fail.
bool ProcessAttach(ModuleHandleType module);
// Releases the driver when the library is unloaded. When the whole process
// is ending (terminating true), the driver is left to the system: its other
// threads are already gone, and freeing a library from there could run the
// driver's own detach code, which may wait for its delivery thread.
void ProcessDetach(bool terminating);

// IniPath = the host executable's folder + "Tarvio.ini"; left empty when that
// does not fit.
void ComputeIniPath();

// Binds the driver into DriverTable, once: BindOk at once while it is bound.
int BindDriver();
// Releases the driver library, if held. DriverTable is left as it is.
void UnbindDriver();

// This module's part of ResetPluginState: no module, no path, driver unbound
// (without releasing a library still held).
void ResetModuleEntry();
