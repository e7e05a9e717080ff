/*
 * Defines the plug-in's process-wide variables with their load-time values and puts those values
 * back on request.
 */
#include "plugin/state.h"

#include <string.h>

ModuleHandleType ModuleHandle;
char IniPath[kPathSize];
DriverFunctions DriverTable;
void* DriverLibrary;
SourceContext* HostContext;
int32_t DeviceHandle;
int32_t ActiveDeviceId = -1;
int32_t DssMode;
int32_t ShowTuneDialog = 1;
char SourceDescription[kTextSize] = "TarvioEx proxy source";
char TunerDescription[kTextSize];
int32_t FilterHandle;
DeviceEntry DeviceTable[kMaxDevices];
int32_t DeviceCount;
int32_t DeviceCheckResult;
int32_t DialogDeviceId = -1;
bool FilterRegistered;

void ResetPluginState() {
  ModuleHandle = ModuleHandleType();
  memset(IniPath, 0, sizeof IniPath);
  memset(&DriverTable, 0, sizeof DriverTable);
  // Only the pointer is dropped; a library still held is not freed here.
  DriverLibrary = nullptr;
  HostContext = nullptr;
  DeviceHandle = 0;
  ActiveDeviceId = -1;
  DssMode = 0;
  ShowTuneDialog = 1;
  // Has to repeat the initial value above, or a reset would differ from a fresh load.
  CopyText(SourceDescription, sizeof SourceDescription, "TarvioEx proxy source");
  memset(TunerDescription, 0, sizeof TunerDescription);
  FilterHandle = 0;
  memset(DeviceTable, 0, sizeof DeviceTable);
  DeviceCount = 0;
  DeviceCheckResult = 0;
  DialogDeviceId = -1;
  FilterRegistered = false;
}

// With size 4, "abcdef" is cut to "abc" and 3 is returned. Null text gives an empty string; size 0
// writes nothing at all.
size_t CopyText(char* out, size_t size, const char* text) {
  if (size == 0) return 0;
  size_t length = 0;
  if (text != nullptr) {
    while (length + 1 < size && text[length] != '\0') ++length;
    memcpy(out, text, length);
  }
  out[length] = '\0';
  return length;
}
