// The few operating-system services the plug-in uses. One implementation per
// operating system (win32/, posix/) and a recording fake for the tests; the
// build picks one at link time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform_types.h"

typedef void (*PlatformProc)(void);

// Loads a library by file name through the system's search; null on failure.
void* PlatformLoadLibrary(const char* fileName);
// The address of an exported entry point, or null.
PlatformProc PlatformResolve(void* library, const char* name);
void PlatformFreeLibrary(void* library);

// Full file name of the host's executable (the process's main module) into
// out, terminated. Returns the name's length: 0 when it cannot be fetched, and
// size or more when it does not fit (out then holds nothing useful).
size_t PlatformHostExecutablePath(char* out, size_t size);

// The folder separator of the host's paths: '\\' on Windows, '/' on POSIX.
char PlatformPathSeparator();

// An integer from a private-profile INI file; defaultValue when the file,
// section or key is missing.
int32_t PlatformReadIniInt(const char* section, const char* key, int32_t defaultValue,
                           const char* path);

// Message box styles used by the plug-in.
enum : uint32_t { PlatformIconError = 0x10 };

// A modal message box with one OK button; owner may be null.
void PlatformMessageBox(WindowHandle owner, const char* text, const char* caption,
                        uint32_t style);

// The host's lock in its record.
void PlatformEnterLock(HostLockType* lock);
void PlatformLeaveLock(HostLockType* lock);
