// What the library does when it is loaded into and unloaded from a process.
#pragma once

#include "platform_types.h"

// Keeps the module handle, computes IniPath and binds the driver. False makes
// the load fail.
bool ProcessAttach(ModuleHandleType module);
void ProcessDetach();

// IniPath = the host executable's folder + "Tarvio.ini"; left empty when that
// does not fit.
void ComputeIniPath();
