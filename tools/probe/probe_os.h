// The operating-system services of the probe host and its helper library.
// One implementation per system: probe_os_posix.cpp, probe_os_win32.cpp.
#pragma once

#include <string>

#include "platform_types.h"

// File names beside the probe.
extern const char kProbePluginFile[];  // Quorvel_TarvioEx.dll / .so
extern const char kProbeDriverFile[];  // tarvio.dll / libtarvio.so

// Loads a library by path; null with a readable reason on failure.
void* ProbeLoadLibrary(const char* path, std::string* error);
// True when the last failed load was refused by the library's own start-up
// code (a DLL whose entry function returned FALSE).
bool ProbeLastLoadRefused();
void* ProbeResolve(void* library, const char* name);
void ProbeFreeLibrary(void* library);
bool ProbeFileExists(const char* path);

// Folder of the running executable, with a trailing separator.
std::string ProbeExecutableFolder();

bool ProbeStdinIsTerminal();
bool ProbeStdoutIsTerminal();

// User plus system CPU time of the whole process, in seconds.
double ProbeCpuSeconds();

void ProbeInitHostLock(HostLockType* lock);
void ProbeDestroyHostLock(HostLockType* lock);
