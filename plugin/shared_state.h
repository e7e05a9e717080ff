// The plug-in state that the host's contract and several modules share. One
// plug-in per process; the exports are called one after another by the host,
// so it is plain and unsynchronised. Only StreamDataCallback runs on another
// thread, and it touches none of this.
//
// Each variable is defined, and reset, by the module that owns it (named
// beside it). State that one module alone uses is file-local to that module.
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

// plugin/module_entry.cpp: what the library load gives.
extern ModuleHandleType ModuleHandle;
extern char IniPath[kPathSize];
extern DriverFunctions DriverTable;  // the resolved entry points, null = absent

// plugin/lifecycle.cpp: the host's record (null before Quorvel_Init and after
// Quorvel_DeInit) and the device it opened.
extern SourceContext* HostContext;
// The SilentMode of the record the last Quorvel_DeInit let go (0 before any).
extern int32_t SilentModeLetGo;
extern int32_t DeviceHandle;
extern int32_t ActiveDeviceId;
extern int32_t DssMode;

// plugin/description.cpp: the source's name, shown when no device names it.
extern char SourceDescription[kTextSize];

// devices/enumeration.cpp: the driver's tuners, as listed once.
extern DeviceEntry DeviceTable[kMaxDevices];
extern int32_t DeviceCount;

// tuning/command_line.cpp: 0 once a command line has given the tuning.
extern int32_t ShowTuneDialog;

// tuning/tune.cpp: the line that describes the last tune.
extern char TunerDescription[kTextSize];
