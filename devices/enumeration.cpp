#include "devices/enumeration.h"

#include <string.h>

#include "platform/platform.h"
#include "plugin/copy_text.h"
#include "plugin/shared_state.h"

DeviceEntry DeviceTable[kMaxDevices];
int32_t DeviceCount;
// The answer of the one device check that counts: non-zero once a check has
// succeeded. Not static: the tests look at it (tests/fakes/module_state.h).
int32_t DeviceCheckResult;

void ResetDeviceList() {
  memset(DeviceTable, 0, sizeof DeviceTable);
  DeviceCount = 0;
  DeviceCheckResult = 0;
}

static void ShowCheckFailed() {
  // Shown whatever SilentMode says: without a device list nothing can work.
  PlatformMessageBox(nullptr, "CheckForDVB failed", "Error", PlatformIconError);
}

int32_t EnsureDevicesChecked() {
  if (DeviceCheckResult != 0) return 1;
  DeviceCount = 0;
  int32_t result;
  if (DriverTable.CheckForDVBExEx != nullptr) {
    result = DriverTable.CheckForDVBExEx(AddDeviceWithType);
  } else if (DriverTable.CheckForDVBEx != nullptr) {
    result = DriverTable.CheckForDVBEx(AddDevice);
  } else if (DriverTable.CheckForDVB != nullptr) {
    result = DriverTable.CheckForDVB();
  } else {
    ShowCheckFailed();
    return 0;
  }
  DeviceCheckResult = result;
  if (result == 0) ShowCheckFailed();
  return result;
}

static void StoreDevice(int32_t id, const char* name, int32_t tunerType) {
  if (DeviceCount < 0 || DeviceCount >= kMaxDevices) return;
  DeviceEntry& entry = DeviceTable[DeviceCount];
  entry.Id = id;
  // Longer names are cut to the field; a null name is stored empty.
  CopyText(entry.Name, sizeof entry.Name, name);
  entry.TunerType = tunerType;
  ++DeviceCount;
}

void TARVIO_STDCALL AddDevice(int32_t id, const char* name) { StoreDevice(id, name, 0); }

void TARVIO_STDCALL AddDeviceWithType(int32_t id, const char* name, int32_t tunerType) {
  StoreDevice(id, name, tunerType);
}

const char* ActiveDeviceName() {
  // The open device is named whenever one of the listed entries carries its id.
  if (ActiveDeviceId == -1) return SourceDescription;
  for (int32_t i = 0; i < DeviceCount && i < kMaxDevices; ++i) {
    if (DeviceTable[i].Id == ActiveDeviceId) return DeviceTable[i].Name;
  }
  return SourceDescription;
}
