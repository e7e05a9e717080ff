// What the library does when it is loaded into and unloaded from a process.
#pragma once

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
