// A scriptable "tarvio.dll" for the Windows tests. Every entry point of the
// list is defined here and logs its call; the export table (.def) is generated
// from the list, once whole and once without DelFilter for the variant that
// misses a mandatory entry point.
#include "test_driver.h"

#include <stdio.h>
#include <string.h>

#include "../common/call_format.h"
#include "stack_guard.h"

static TestDriverState Control;

#define TEST_DRIVER_COMMA(...) __VA_OPT__(, ) __VA_ARGS__

// Default behaviours of the entry points that report through their arguments.
static int32_t DefaultCheckForDVBExEx(DeviceReportWithTypeCallback report) {
  for (int i = 0; i < Control.DeviceCount; ++i) {
    CallDeviceReportWithType(report, Control.Devices[i].Id, Control.Devices[i].Name,
                             Control.Devices[i].TunerType);
  }
  return Control.Results[TestDriverIndex("CheckForDVBExEx")];
}

static int32_t DefaultCheckForDVBEx(DeviceReportCallback report) {
  for (int i = 0; i < Control.DeviceCount; ++i) {
    CallDeviceReport(report, Control.Devices[i].Id, Control.Devices[i].Name);
  }
  return Control.Results[TestDriverIndex("CheckForDVBEx")];
}

static int32_t DefaultGetTunerType(int32_t* type) {
  *type = Control.TunerType;
  return Control.Results[TestDriverIndex("GetTunerType")];
}

static int32_t DefaultSetFilter(int32_t, StreamDataCallbackType callback, int32_t, int32_t,
                                int32_t* handle) {
  Control.Callback = callback;
  *handle = Control.FilterHandle;
  return Control.Results[TestDriverIndex("SetFilter")];
}

// The plug-in's callbacks are called through the stack guard; what it finds
// goes to the test host.
static void __cdecl ForwardStackFault(const char* message) {
  if (Control.ReportStackFault != nullptr) {
    Control.ReportStackFault(message);
  } else {
    printf("  stack guard: %s\n", message);
  }
}

static void ResetControl() {
  memset(&Control, 0, sizeof Control);
  for (int i = 0; i < 53; ++i) Control.Results[i] = 1;
  Control.Behaviour.CheckForDVBExEx = &DefaultCheckForDVBExEx;
  Control.Behaviour.CheckForDVBEx = &DefaultCheckForDVBEx;
  Control.Behaviour.GetTunerType = &DefaultGetTunerType;
  Control.Behaviour.SetFilter = &DefaultSetFilter;
  Control.FilterHandle = 7;
  SetStackFaultHandler(&ForwardStackFault);
}

extern "C" TestDriverState* __cdecl TestDriverControl() { return &Control; }

#define TEST_DRIVER_EXPORT(name, mandatory, params, args)                             \
  extern "C" int32_t TARVIO_CDECL name params {                                        \
    LogCall(Control.Log, FakeFormatCall(#name TEST_DRIVER_COMMA args));               \
    if (Control.Behaviour.name != nullptr) return Control.Behaviour.name args;        \
    return Control.Results[TestDriverIndex(#name)];                                   \
  }
TARVIO_ENTRY_POINTS(TEST_DRIVER_EXPORT)

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ResetControl();
  return TRUE;
}
