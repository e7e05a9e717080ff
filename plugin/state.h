// The plug-in's process-global state. One plug-in state per process; the
// exports are called one after another by the host, so it is plain and
// unsynchronised. Only StreamDataCallback runs on another thread, and it
// touches none of this.
#pragma once

#include <stdint.h>

#include "driver/driver_table.h"
#include "host/source_context.h"

enum : int { kPathSize = 260, kTextSize = 128, kDeviceNameSize = 260, kMaxDevices = 32 };

struct DeviceEntry {
  int32_t Id;
  char Name[kDeviceNameSize];
  int32_t TunerType;
};

extern ModuleHandleType ModuleHandle;
extern char IniPath[kPathSize];
extern DriverFunctions DriverTable;  // the resolved entry points, null = absent
extern void* DriverLibrary;
extern SourceContext* HostContext;
extern int32_t DeviceHandle;
extern int32_t ActiveDeviceId;
extern int32_t DssMode;
extern int32_t ShowTuneDialog;
extern char SourceDescription[kTextSize];
extern char TunerDescription[kTextSize];
extern int32_t FilterHandle;
extern DeviceEntry DeviceTable[kMaxDevices];
extern int32_t DeviceCount;
extern int32_t DeviceCheckResult;
extern int32_t DialogDeviceId;

// Back to the state of a freshly loaded library (driver unbound). For tests
// and for a host process that loads the plug-in anew.
void ResetPluginState();

// Bounded copy that always terminates (size > 0). Returns the length written.
size_t CopyText(char* out, size_t size, const char* text);

// Set while the driver holds a filter registered by Quorvel_Start that
// Quorvel_Stop has not removed yet (FilterHandle names it).
extern bool FilterRegistered;
