// Control block of the test "tarvio.dll". The test host fetches it with
// GetProcAddress(driver, "TestDriverControl") before it loads the plug-in.
#pragma once

#include "driver/driver_table.h"
#include "test_log.h"

struct TestDevice {
  int32_t Id;
  char Name[300];
  int32_t TunerType;
};

struct TestDriverState {
  TestCallLog* Log;  // set by the test host; null = no logging
  // Set by the test host: a callback of the plug-in moved the stack wrongly
  // (stack_guard.h). Null = the message is printed.
  void(__cdecl* ReportStackFault)(const char* message);
  // Result of every entry point without a behaviour below, by lookup position.
  int32_t Results[53];
  // A scenario may install its own function for any entry point; it is called
  // after the call has been logged and its result is returned.
  DriverFunctions Behaviour;
  // Reported by CheckForDVBEx / CheckForDVBExEx before they return Results.
  int DeviceCount;
  TestDevice Devices[40];
  int32_t TunerType;       // written by GetTunerType
  int32_t FilterHandle;    // written by SetFilter
  // What SetFilter received.
  StreamDataCallbackType Callback;
};

typedef TestDriverState*(__cdecl* TestDriverControlFn)(void);

// Index of an entry point in lookup order (-1 if unknown).
inline int TestDriverIndex(const char* name) {
  static const char* const kNames[] = {
#define TEST_DRIVER_NAME(entry, mandatory, params, args) #entry,
      TARVIO_ENTRY_POINTS(TEST_DRIVER_NAME)
#undef TEST_DRIVER_NAME
  };
  for (int i = 0; i < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++i) {
    if (lstrcmpA(kNames[i], name) == 0) return i;
  }
  return -1;
}
