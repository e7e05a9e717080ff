// The driver's tuners, listed once into DeviceTable; the gate of every export
// that needs the driver. The module owns DeviceTable and DeviceCount
// (plugin/shared_state.h) and the result of the device check.
#pragma once

#include <stdint.h>

#include "driver/abi.h"

// Non-zero once a device check has succeeded (now or earlier); 0 after a
// failed check, which has shown "CheckForDVB failed".
int32_t EnsureDevicesChecked();

// Enumeration callbacks handed to the driver.
void TARVIO_STDCALL AddDevice(int32_t id, const char* name);
void TARVIO_STDCALL AddDeviceWithType(int32_t id, const char* name, int32_t tunerType);

// Name of the open device, or SourceDescription; never null.
const char* ActiveDeviceName();

// This module's part of ResetPluginState: no device listed, no check made.
void ResetDeviceList();
