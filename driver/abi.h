// Calling conventions shared by the plug-in, the driver and the host helper.
#pragma once

#include <stdint.h>

// Exports and driver entry points use the C convention; callbacks handed to
// the driver use standard-call, which only exists in 32-bit x86 builds.
#if defined(_WIN32) && !defined(_WIN64)
#define TARVIO_CDECL __cdecl
#define TARVIO_STDCALL __stdcall
#else
#define TARVIO_CDECL
#define TARVIO_STDCALL
#endif

// Callbacks given to the driver.
typedef void(TARVIO_STDCALL* DeviceReportCallback)(int32_t id, const char* name);
typedef void(TARVIO_STDCALL* DeviceReportWithTypeCallback)(int32_t id, const char* name,
                                                          int32_t tunerType);
// The two values are the host's opaque, pointer-sized block description.
typedef int32_t(TARVIO_STDCALL* StreamDataCallbackType)(intptr_t first, intptr_t second);
