// State that one module of the plug-in keeps to itself, declared here for the
// tests alone, which set and inspect it. No header of the product declares it.
#pragma once

#include <stdint.h>

extern void* DriverLibrary;       // plugin/module_entry.cpp
extern int32_t DeviceCheckResult;  // devices/enumeration.cpp
extern int32_t DialogDeviceId;     // devices/chooser_list.cpp
extern int32_t FilterHandle;       // capture/capture.cpp
