// Loading the plug-in, opening and closing a device, through the real DLL.
#include <stdio.h>

#include "harness.h"
#include "stack_guard.h"

namespace {

// Loads driver, helper and plug-in; false (with the failure checked) if any
// of them did not load.
bool LoadAll(TestEnvironment& environment) {
  return LoadDriverAndHelper(environment) && CHECK(LoadPlugin(environment));
}

void WriteIni(const char* text) {
  std::string path = ProgramFolder() + "Tarvio.ini";
  FILE* file = fopen(path.c_str(), "wb");
  fputs(text, file);
  fclose(file);
}

void RemoveIni() { DeleteFileA((ProgramFolder() + "Tarvio.ini").c_str()); }

}  // namespace

WINE_SCENARIO(load_refused_without_mandatory_entry_point) {
  TestEnvironment environment;
  // A driver that lacks DelFilter, loaded first: the plug-in's own load of
  // "tarvio.dll" finds this module.
  if (!LoadDriverAndHelper(environment, "missing_delfilter\\tarvio.dll")) return;
  CHECK(GetProcAddress(environment.Driver, "DelFilter") == nullptr);
  DWORD error = 0;
  CHECK(!LoadPlugin(environment, &error));
  CHECK_EQ(error, ERROR_DLL_INIT_FAILED);
}

WINE_SCENARIO(load_succeeds_and_constant_exports_answer) {
  TestEnvironment environment;
  if (!LoadAll(environment)) return;
  const PluginExports& plugin = environment.Exports;
  CHECK_EQ(plugin.Quorvel_PIDManagement(12345), 1);
  CHECK_EQ(plugin.Quorvel_IsPIDActive(-1), 1);
  CHECK_EQ(plugin.Quorvel_SetChannel(0), 1);
  CHECK_EQ(plugin.Quorvel_GetSyncLossCount(77), 0);
  CHECK_EQ(plugin.Quorvel_GetRetuneCount(77), 0);
  CHECK(LoggedCalls().empty());
}

WINE_SCENARIO(ini_beside_host_sets_dss_mode) {
  TestEnvironment environment;
  WriteIni("[tarvio]\r\ndss=1\r\n");
  if (!LoadAll(environment)) return RemoveIni();
  HostRecord record;
  record->DeviceId = 4;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  CHECK(environment.HelperState->StartedContext == record.context);
  CHECK_EQ(environment.HelperState->StartedDssMode, 1);
  CHECK_LIST(LoggedCalls(), (std::vector<std::string>{"CheckForDVBExEx(ptr)", "StartDVBEx(4)",
                                                      "Helper32(ptr, 1)"}));

  // The INI is read at every start: without it DSS is off again.
  RemoveIni();
  ClearLoggedCalls();
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  CHECK_EQ(environment.HelperState->StartedDssMode, 0);
  CHECK_LIST(LoggedCalls(), (std::vector<std::string>{"StopDVB()", "StartDVBEx(4)",
                                                      "Helper32(ptr, 0)"}));
}

WINE_SCENARIO(start_failure_shows_error_box) {
  TestEnvironment environment;
  if (!LoadDriverAndHelper(environment)) return;
  environment.DriverState->Results[TestDriverIndex("StartDVBEx")] = 0;
  if (!CHECK(LoadPlugin(environment))) return;
  HostRecord record;
  WindowWatcher watcher;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 0);
  std::vector<ObservedBox> boxes = watcher.Stop();
  if (!CHECK_EQ(boxes.size(), 1)) return;
  CHECK_TEXT(boxes[0].Caption, "Error");
  CHECK_TEXT(boxes[0].Text, "StartDVB failed");
  CHECK(boxes[0].Owner == nullptr);
  CHECK(boxes[0].ErrorIcon);
  CHECK_EQ(boxes[0].Buttons, 1);
}

WINE_SCENARIO(start_failure_is_silent_with_silent_mode) {
  TestEnvironment environment;
  if (!LoadDriverAndHelper(environment)) return;
  environment.DriverState->Results[TestDriverIndex("StartDVBEx")] = 0;
  if (!CHECK(LoadPlugin(environment))) return;
  HostRecord record;
  record->SilentMode = 1;
  WindowWatcher watcher;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 0);
  Sleep(200);  // a box would have appeared by now
  CHECK_EQ(watcher.Stop().size(), 0);
}

WINE_SCENARIO(deinit_stops_device_and_calls_helper_33) {
  TestEnvironment environment;
  if (!LoadAll(environment)) return;
  HostRecord record;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  ClearLoggedCalls();
  CHECK_EQ(environment.Exports.Quorvel_DeInit(), 1);
  CHECK_LIST(LoggedCalls(), (std::vector<std::string>{"StopDVB()", "Helper33()"}));
}

// The host unloads the plug-in: the loader calls DllMain with a null reserved
// argument, and the plug-in releases the driver. The test host holds a
// reference of its own; once it lets go, the driver is gone.
WINE_SCENARIO(unload_releases_the_driver) {
  TestEnvironment environment;
  if (!LoadAll(environment)) return;
  CHECK(FreeLibrary(environment.Plugin));
  CHECK(FreeLibrary(environment.Driver));
  CHECK(GetModuleHandleA("tarvio.dll") == nullptr);
}

// The process is terminating: the loader calls DllMain with a reserved
// argument that is not null, and the driver is left to the system. Called
// here as the loader calls it; the same call with a null argument, as at an
// unload, then releases it.
WINE_SCENARIO(process_termination_leaves_the_driver_to_the_system) {
  TestEnvironment environment;
  if (!LoadAll(environment)) return;
  auto dllMain = reinterpret_cast<GuardedFunction>(GetProcAddress(environment.Plugin, "DllMain"));
  if (!CHECK(dllMain != nullptr)) return;
  const void* terminating = reinterpret_cast<const void*>(1);
  CHECK_EQ(GuardedCall("DllMain", dllMain, ArgumentRemoval::ByCallee, environment.Plugin,
                       static_cast<intptr_t>(DLL_PROCESS_DETACH), terminating),
           TRUE);
  CHECK(FreeLibrary(environment.Driver));
  CHECK(GetModuleHandleA("tarvio.dll") != nullptr);  // the plug-in's reference is left

  CHECK_EQ(GuardedCall("DllMain", dllMain, ArgumentRemoval::ByCallee, environment.Plugin,
                       static_cast<intptr_t>(DLL_PROCESS_DETACH), nullptr),
           TRUE);
  CHECK(GetModuleHandleA("tarvio.dll") == nullptr);
}
