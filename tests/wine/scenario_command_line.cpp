// Command-line arguments through the real DLL: the usage message box as the
// user sees it.
#include <string.h>

#include "harness.h"

WINE_SCENARIO(failed_satellite_parse_shows_usage_box) {
  TestEnvironment environment;
  if (!LoadDriverAndHelper(environment)) return;
  environment.DriverState->DeviceCount = 1;
  environment.DriverState->Devices[0] = TestDevice{4, "Satellite tuner", 2};
  if (!CHECK(LoadPlugin(environment))) return;
  HostRecord record;
  record->DeviceId = 4;
  record->CodeRate = 55;
  record->DiseqcInput = 77;
  char text[] = "11778 0 27500 9750 0 1";  // six numbers: one short

  WindowWatcher watcher;
  CHECK_EQ(environment.Exports.Quorvel_ParseCommandLine(record.context, text, 0), 1);
  std::vector<ObservedBox> boxes = watcher.Stop();
  if (!CHECK_EQ(boxes.size(), 1)) return;
  CHECK_TEXT(boxes[0].Caption, "Satellite source");
  CHECK_TEXT(boxes[0].Text,
             "Usage for this source: freq pol sr lnbf 22khz mode fec {input}\n\n"
             "freq = frequency to tune\n"
             "pol = 0 vertical/RHCP 1 horizontal/LHCP\n"
             "sr = symbol rate\n"
             "lnbf = LNB frequency\n"
             "22k = 22KHz tone enable\n"
             "mode = modulation mode (see readme)\n"
             "FEC = code rate selection (see readme)\n"
             "input = select DiSEqC input number (1-4) - optional");
  CHECK(boxes[0].Owner == nullptr);
  CHECK(boxes[0].ErrorIcon);
  CHECK_EQ(boxes[0].Buttons, 1);

  // The numbers before the failure are in the record; the dialog is still wanted.
  CHECK_EQ(record->Frequency, 11778);
  CHECK_EQ(record->Modulation, 1);
  CHECK_EQ(record->CodeRate, 55);
  CHECK_EQ(record->DiseqcInput, 77);
  CHECK_LIST(LoggedCalls(), (std::vector<std::string>{
                                "CheckForDVBExEx(ptr)", "Helper4(\"11778 0 27500 9750 0 1\")"}));
}
