// Opening and closing a device. The module owns HostContext, DeviceHandle,
// ActiveDeviceId and DssMode (plugin/shared_state.h).
#pragma once

// This module's part of ResetPluginState: no host record, no open device.
void ResetOpenDevice();
