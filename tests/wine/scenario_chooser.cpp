// The device chooser: the real dialog from the plug-in's own resources, run
// through the export over a host window with control 1256, and driven from
// the watcher's thread like a user would.
#include <string.h>

#include "harness.h"

namespace {

const char kChooserCaption[] = "Select active device";
const int kOwnerControl = 1256;

// The host's window that owns the chooser: a dialog-class window with an
// edit control 1256, the control the chosen id is written into.
struct HostWindow {
  HostWindow() {
    window = CreateWindowExA(0, "#32770", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                             200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // The control is the window's child: destroyed with it.
    (void)CreateWindowExA(0, "EDIT", "untouched", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOwnerControl)),
                          GetModuleHandleA(nullptr), nullptr);
  }
  ~HostWindow() { DestroyWindow(window); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  std::string ControlText() const {
    char text[64];
    GetDlgItemTextA(window, kOwnerControl, text, sizeof text);
    return text;
  }
  HWND window;
};

// What the watcher saw of the chooser, and what it does there.
struct ChooserRun {
  // The user's part: the line to choose (-1: leave the selection) and the
  // command that ends the dialog.
  int Choose = -1;
  WPARAM Command = MAKEWPARAM(IDOK, BN_CLICKED);
  // Real input instead of a posted command (the input_ scenarios): the
  // point and the action that scripts/run-wine-tests performs through the X
  // server, from the INPUT line this prints.
  const char* Input = nullptr;
  // Seen when the dialog opened.
  bool Found = false;
  HWND Owner = nullptr;
  std::vector<std::string> Lines;
  LRESULT Selection = -2;
  std::wstring OkCaption;
  std::wstring CancelCaption;
};

std::wstring WideText(HWND window) {
  wchar_t text[64];
  int length = GetWindowTextW(window, text, 64);
  return std::wstring(text, length > 0 ? length : 0);
}

bool IsChooser(HWND window) {
  char caption[64];
  GetWindowTextA(window, caption, sizeof caption);
  return strcmp(caption, kChooserCaption) == 0;
}

// A point of the dialog in screen coordinates, from dialog units.
POINT ScreenPoint(HWND dialog, int x, int y) {
  RECT units = {x, y, x, y};
  MapDialogRect(dialog, &units);
  POINT point = {units.left, units.top};
  ClientToScreen(dialog, &point);
  return point;
}

POINT CentreOf(HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Asks the runner for the user's input and waits, bounded, for the dialog to
// end by it. A dialog that takes no input is ended with a posted "Отмена" so
// that the scenario fails rather than hangs.
void AwaitRealInput(HWND chooser, const ChooserRun& run) {
  const std::string action = run.Input;
  const bool key = action.rfind("key ", 0) == 0;
  // A key goes to the window under the pointer: a bare spot of the dialog,
  // left of the buttons; a click goes to the button's centre.
  const POINT at = key ? ScreenPoint(chooser, 20, 31)
                       : CentreOf(GetDlgItem(chooser, action == "click ok" ? IDOK : IDCANCEL));
  printf("INPUT %ld %ld %s\n", at.x, at.y, key ? action.c_str() : "click");
  fflush(stdout);
  for (int attempt = 0; attempt < 1500 && IsWindow(chooser); ++attempt) Sleep(20);  // 30 s
  if (!CHECK(!IsWindow(chooser))) {
    printf("  the chooser took no input from the X server within 30 s\n");
    PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDCANCEL)));
  }
}

// The chooser for a window the watcher saw: that window itself, or, when it
// is the host's window, the chooser opening as a child of it (its template
// has WS_CHILD: the checks below reject that, and no real input reaches it,
// as the modal loop disables it with its owner). Null when the chooser opens
// as a window of its own: the watcher hands that over next.
HWND ChooserOf(HWND seen) {
  if (IsChooser(seen)) return seen;
  for (int attempt = 0; attempt < 1500; ++attempt) {  // up to 30 s on a loaded machine
    if (FindWindowA("#32770", kChooserCaption) != nullptr) return nullptr;
    HWND child = FindWindowExA(seen, nullptr, "#32770", kChooserCaption);
    if (child != nullptr) return child;
    Sleep(20);
  }
  return nullptr;
}

void DriveChooser(HWND seen, ChooserRun& run) {
  HWND chooser = ChooserOf(seen);
  if (chooser == nullptr || run.Found) return;
  run.Found = true;
  HWND combo = GetDlgItem(chooser, 1000);
  LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char line[300] = "";
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(line));
    run.Lines.push_back(line);
  }
  run.Selection = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  run.OkCaption = WideText(GetDlgItem(chooser, IDOK));
  run.CancelCaption = WideText(GetDlgItem(chooser, IDCANCEL));
  if (run.Choose >= 0) SendMessageA(combo, CB_SETCURSEL, run.Choose, 0);
  CHECK_EQ(GetWindowLongA(chooser, GWL_STYLE) & WS_CHILD, 0);  // a pop-up, not a child
  run.Owner = GetWindow(chooser, GW_OWNER);
  if (run.Input != nullptr) {
    AwaitRealInput(chooser, run);
    return;
  }
  HWND button = GetDlgItem(chooser, LOWORD(run.Command));
  PostMessageA(chooser, WM_COMMAND, run.Command, reinterpret_cast<LPARAM>(button));
}

// Scripts the driver's device list, opens a device (the gate fills the
// table) and runs the chooser over a host window.
void RunChooser(const std::vector<TestDevice>& devices, int32_t openedWith, ChooserRun& run,
                std::string* ownerText, const char* driverPath = "tarvio.dll") {
  TestEnvironment environment;
  if (!LoadDriverAndHelper(environment, driverPath)) return;
  environment.DriverState->DeviceCount = static_cast<int>(devices.size());
  for (size_t i = 0; i < devices.size(); ++i) environment.DriverState->Devices[i] = devices[i];
  if (!CHECK(LoadPlugin(environment))) return;
  HostRecord record;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);

  HostWindow host;
  if (!CHECK(host.window != nullptr)) return;
  WindowWatcher watcher([&run](HWND window) { DriveChooser(window, run); });
  CHECK_EQ(environment.Exports.Quorvel_DisplayMultipleDevices(host.window, openedWith), 1);
  watcher.Stop();
  CHECK(run.Found);
  CHECK(run.Owner == host.window);
  *ownerText = host.ControlText();
}

const std::vector<TestDevice> kThree = {{3, "Tuner A", 1}, {7, "Tuner B", 6}, {9, "Tuner C", 8}};
const std::wstring kOk = L"\x041E\x041A";  // Cyrillic, not the Latin "OK"
const std::wstring kCancel = L"\x041E\x0442\x043C\x0435\x043D\x0430";

// Wine creates the controls of a dialog opened with DialogBoxParamA through
// the ANSI code page, so the template's Cyrillic captions read back as that
// code page renders them ("??" under 1252). The template's exact UTF-16 text
// is checked on the DLL itself by tests/pe/check_dialog_resource.py.
std::wstring AsAnsiDialogShowsIt(const std::wstring& text) {
  char ansi[64];
  int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), ansi,
                                   sizeof ansi, nullptr, nullptr);
  wchar_t wide[64];
  int wideLength = MultiByteToWideChar(CP_ACP, 0, ansi, length, wide, 64);
  return std::wstring(wide, wideLength > 0 ? wideLength : 0);
}

}  // namespace

WINE_SCENARIO(chooser_ok_writes_chosen_device_id) {
  ChooserRun run;
  run.Choose = 2;
  std::string owner;
  RunChooser(kThree, 7, run, &owner);
  CHECK_LIST(run.Lines, (std::vector<std::string>{"Tuner A", "Tuner B", "Tuner C"}));
  CHECK_EQ(run.Selection, 1);
  CHECK(run.OkCaption == AsAnsiDialogShowsIt(kOk));
  CHECK(run.CancelCaption == AsAnsiDialogShowsIt(kCancel));
  CHECK(run.OkCaption != L"OK");
  CHECK_TEXT(owner, "9");
}

WINE_SCENARIO(chooser_cancel_leaves_owner_control) {
  ChooserRun run;
  run.Choose = 2;
  run.Command = MAKEWPARAM(IDCANCEL, BN_CLICKED);
  std::string owner;
  RunChooser(kThree, 7, run, &owner);
  CHECK_EQ(run.Selection, 1);
  CHECK_TEXT(owner, "untouched");
}

WINE_SCENARIO(chooser_ok_with_notification_code_leaves_owner_control) {
  ChooserRun run;
  run.Choose = 0;
  run.Command = MAKEWPARAM(IDOK, 1);
  std::string owner;
  RunChooser(kThree, 7, run, &owner);
  CHECK_TEXT(owner, "untouched");
}

WINE_SCENARIO(chooser_unknown_id_selects_nothing_and_ok_keeps_it) {
  ChooserRun run;
  std::string owner;
  RunChooser(kThree, 5, run, &owner);
  CHECK_EQ(run.Selection, CB_ERR);
  CHECK_TEXT(owner, "5");
}

WINE_SCENARIO(chooser_empty_table_offers_default_device) {
  ChooserRun run;
  run.Choose = 0;
  std::string owner;
  RunChooser({}, 4, run, &owner);
  CHECK_LIST(run.Lines, std::vector<std::string>{"Default device"});
  CHECK_EQ(run.Selection, CB_ERR);
  CHECK_TEXT(owner, "0");
}

WINE_SCENARIO(chooser_minus_one_written_unsigned) {
  ChooserRun run;
  std::string owner;
  RunChooser({}, -1, run, &owner);
  CHECK_TEXT(owner, "4294967295");
}

// A driver without CheckForDVBExEx: the list comes through CheckForDVBEx and
// its two-value callback.
WINE_SCENARIO(chooser_lists_devices_reported_without_tuner_type) {
  ChooserRun run;
  run.Choose = 0;
  std::string owner;
  RunChooser(kThree, 9, run, &owner, "missing_checkfordvbexex\\tarvio.dll");
  CHECK_LIST(run.Lines, (std::vector<std::string>{"Tuner A", "Tuner B", "Tuner C"}));
  CHECK_EQ(run.Selection, 2);
  CHECK_TEXT(owner, "3");
}

WINE_SCENARIO(chooser_lists_a_full_table) {
  std::vector<TestDevice> devices;
  std::vector<std::string> names;
  for (int i = 0; i < 32; ++i) {
    TestDevice device = {100 + i, "", 1};
    snprintf(device.Name, sizeof device.Name, "Tuner %d", i);
    devices.push_back(device);
    names.push_back(device.Name);
  }
  ChooserRun run;
  run.Choose = 5;
  std::string owner;
  RunChooser(devices, 131, run, &owner);
  CHECK_LIST(run.Lines, names);
  CHECK_EQ(run.Selection, 31);
  CHECK_TEXT(owner, "105");
}

namespace {

// The user's own input, sent through the X server by scripts/run-wine-tests
// (xdotool): the keys and clicks that reach a dialog, which a posted command
// does not prove.
struct InputCase {
  const char* Input;
  const char* OwnerText;  // what the host's control then reads
};

void RunWithInput(const InputCase& input) {
  ChooserRun run;
  run.Choose = 2;
  run.Input = input.Input;
  std::string owner;
  RunChooser(kThree, 7, run, &owner);
  CHECK_TEXT(owner, input.OwnerText);
}

}  // namespace

WINE_SCENARIO(input_chooser_return_writes_chosen_id) { RunWithInput({"key Return", "9"}); }
WINE_SCENARIO(input_chooser_click_ok_writes_chosen_id) { RunWithInput({"click ok", "9"}); }
WINE_SCENARIO(input_chooser_escape_leaves_owner_control) {
  RunWithInput({"key Escape", "untouched"});
}
WINE_SCENARIO(input_chooser_click_cancel_leaves_owner_control) {
  RunWithInput({"click cancel", "untouched"});
}
