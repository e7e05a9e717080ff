// The operating-system services of the probe host and its helper library.
// One implementation per system: probe_os_posix.cpp, probe_os_win32.cpp.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <time.h>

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
bool ProbeIsTerminal(FILE* stream);
// The width of the terminal or console that stream writes to, in columns;
// 0 when it is none or its width is not known.
int ProbeTerminalColumns(FILE* stream);

// The local time of a moment (seconds since 1970 UTC) and its offset from
// UTC in seconds, daylight saving included; false when it has none.
bool ProbeLocalTime(int64_t epochSeconds, struct tm* local, long* offsetSeconds);

// User plus system CPU time of the whole process, in seconds.
double ProbeCpuSeconds();

// A function of the tuner driver the plug-in has loaded, or null (not
// loaded, or no such export). driverPath: the probe's --driver, or empty.
void* ProbeDriverFunction(const std::string& driverPath, const char* name);

// The first Ctrl-C (SIGINT, SIGTERM, SIGHUP; on Windows also Ctrl-Break and
// closing the console) asks the capture to stop; a second one ends the
// process at once with kProbeExitInterrupted. A copy that comes within
// kProbeStopCopyMilliseconds of the first is the same request, not a second
// one: `timeout` and other supervisors signal the process and then its
// process group, which delivers one stop twice.
enum : int { kProbeExitInterrupted = 130 };
enum : unsigned { kProbeStopCopyMilliseconds = 500 };
void ProbeInstallStopHandler();
bool ProbeStopRequested();
// A file to remove when a second Ctrl-C ends the process at once (a whole
// file's temporary name); the slot to give back, or -1 when all are taken.
// On Windows a file still open is not removed.
int ProbeRemoveOnInterrupt(const char* path);
void ProbeKeepOnInterrupt(int slot);

// Gives a file the name to, replacing a file of that name; false with errno
// set when the system refuses.
bool ProbeReplaceFile(const char* from, const char* to);

// A write to a pipe whose reader has gone, or beyond the file-size limit,
// fails with an error instead of ending the process (SIGPIPE, SIGXFSZ), so
// that the probe can finish its work: whole packets in the file, the
// summary and the JSON.
void ProbeKeepRunningOnWriteErrors();

// Whether the plug-in should run silent when the user gave neither -s nor
// --no-silent: on Windows when standard input is not a console, since a
// message box would block an unattended run. The reason goes to *why.
bool ProbeSilentByDefault(std::string* why);

// Standard output carries the stream: binary mode, and a closed pipe is a
// write error rather than a signal.
void ProbeStdoutForData();
// Standard output carries the report: each line reaches it at once, in
// order with what goes to standard error.
void ProbeStdoutForReport();

void ProbeInitHostLock(HostLockType* lock);
void ProbeDestroyHostLock(HostLockType* lock);
