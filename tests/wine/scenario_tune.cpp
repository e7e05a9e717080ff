// Tuning through the real DLL: the driver calls of a satellite tune, and the
// box a failed tune shows over the host's window.
#include "harness.h"

namespace {

using Calls = std::vector<std::string>;

// A plain top-level window standing in for the host's main window.
HWND CreateHostWindow() {
  return CreateWindowExA(0, "STATIC", "Quorvel", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

WINE_SCENARIO(satellite_tune_calls_driver_in_order) {
  TestEnvironment environment;
  if (!LoadDriverAndHelper(environment)) return;
  TestDriverState* driver = environment.DriverState;
  driver->TunerType = 2;
  driver->Results[TestDriverIndex("GetCaps")] = 0x40820;  // committed switch, streams, PLS
  driver->Results[TestDriverIndex("SetChannelExEx")] = 1;
  if (!CHECK(LoadPlugin(environment))) return;
  HostRecord record;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  record->Frequency = 11778;  // MHz
  record->Polarization = 1;
  record->SymbolRate = 27500;
  record->LnbFrequency = 10600;
  record->Tone22k = 1;
  record->DiseqcInput = 3;
  record->Modulation = 0x10005;  // mode index 5, bit 16
  record->CodeRate = 2;
  record->StreamId = 0x00050003;
  ClearLoggedCalls();

  WindowWatcher watcher;
  CHECK_EQ(environment.Exports.Quorvel_Tune(), 1);
  CHECK_EQ(watcher.Stop().size(), 0);
  CHECK_LIST(LoggedCalls(),
             (Calls{"GetTunerType(ptr)", "GetCaps()", "SendDiSEqC(2, 251)", "GetCaps()",
                    "GetCaps()", "PLSSel(1, 5)", "MISSel(1, 3, 255)",
                    "SetChannelExEx(11778000, 27500000, 0, 13, 10600000, 10600000, 11768000, "
                    "13, 0, 2, 0)"}));
}

WINE_SCENARIO(failed_tune_box_is_owned_by_host_window) {
  TestEnvironment environment;
  if (!LoadDriverAndHelper(environment)) return;
  environment.DriverState->TunerType = 6;  // terrestrial
  environment.DriverState->Results[TestDriverIndex("SetChannel2Ex")] = 0;
  if (!CHECK(LoadPlugin(environment))) return;
  HWND hostWindow = CreateHostWindow();
  if (!CHECK(hostWindow != nullptr)) return;
  HostRecord record;
  SetHostWindow(record.context, hostWindow);
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  record->Frequency = 474000;  // kHz
  record->Bandwidth = 2;
  record->StreamId = -1;
  ClearLoggedCalls();

  WindowWatcher watcher;
  CHECK_EQ(environment.Exports.Quorvel_Tune(), 0);
  std::vector<ObservedBox> boxes = watcher.Stop();
  // Only the first entry point present is called, even when it fails.
  CHECK_LIST(LoggedCalls(), (Calls{"GetTunerType(ptr)", "SetChannel2Ex(474000, 8000, 0, -1)"}));
  if (CHECK_EQ(boxes.size(), 1)) {
    CHECK_TEXT(boxes[0].Text, "Failed tune");
    CHECK_TEXT(boxes[0].Caption, "TarvioEx proxy source");
    CHECK(boxes[0].Owner == hostWindow);
    CHECK(boxes[0].ErrorIcon);
    CHECK_EQ(boxes[0].Buttons, 1);
  }
  DestroyWindow(hostWindow);
}
