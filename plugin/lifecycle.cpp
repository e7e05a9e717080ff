// Opening and closing a device: Quorvel_Init and Quorvel_DeInit.
#include "capture/capture.h"
#include "devices/enumeration.h"
#include "host/helper.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin/lifecycle.h"
#include "plugin/shared_state.h"

SourceContext* HostContext;
int32_t DeviceHandle;
int32_t ActiveDeviceId = -1;
int32_t DssMode;
int32_t SilentModeLetGo;

void ResetOpenDevice() {
  HostContext = nullptr;
  SilentModeLetGo = 0;
  DeviceHandle = 0;
  ActiveDeviceId = -1;
  DssMode = 0;
}

extern "C" int32_t TARVIO_CDECL Quorvel_Init(SourceContext* context) {
  // No record names a device: refused before the driver is asked or the
  // record of an earlier call is forgotten.
  if (context == nullptr) return 0;
  HostContext = context;
  if (EnsureDevicesChecked() == 0) return 0;
  if (DeviceHandle != 0) {
    DriverTable.StopDVB();
    DeviceHandle = 0;
  }
  if (DriverTable.StartDVBEx != nullptr) {
    DeviceHandle = DriverTable.StartDVBEx(context->DeviceId);
  } else {
    DeviceHandle = DriverTable.StartDVB();
  }
  if (DeviceHandle != 0) {
    ActiveDeviceId = context->DeviceId;
    // An IniPath that could not be built means no INI: DSS off.
    DssMode = IniPath[0] != '\0' ? PlatformReadIniInt("Tarvio", "DSS", 0, IniPath) : 0;
    HelperDeviceStarted(context, DssMode);
    return DeviceHandle;
  }
  ActiveDeviceId = -1;
  if (context->SilentMode == 0) {
    PlatformMessageBox(nullptr, "StartDVB failed", "Error", PlatformIconError);
  }
  return 0;
}

extern "C" int32_t TARVIO_CDECL Quorvel_DeInit(void) {
  // A host that closes without Quorvel_Stop would leave the driver calling
  // back into a plug-in that may be unloaded next.
  RemoveLeftoverFilter();
  int32_t result = DriverTable.StopDVB != nullptr ? DriverTable.StopDVB() : 0;
  DeviceHandle = 0;
  ActiveDeviceId = -1;
  // The host's record need live no longer than this call: later exports
  // must not write into memory the host may have released. Its SilentMode
  // is kept, so that a silent host is not shown a message after it.
  if (HostContext != nullptr) SilentModeLetGo = HostContext->SilentMode;
  HostContext = nullptr;
  HelperDeviceClosed();
  ShowTuneDialog = 1;
  return result;
}
