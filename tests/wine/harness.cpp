/*
 * Runs one named scenario per process and turns its outcome into the exit code. Registrars fill
 * the scenario list before main starts, and main picks the entry by name; failed checks and stack
 * faults both raise one shared counter, which decides between PASS and FAIL. LoadDriverAndHelper
 * has to come before any use of the call log, since it initialises the log's lock. LoadPlugin then
 * fills a table of raw export addresses that the guarded wrappers read on each call. Dialogs are
 * handled by a polling thread, so a scenario can block in one meanwhile.
 */
#include "harness.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "stack_guard.h"

namespace {

struct Scenario {
  const char* Name;
  void (*Run)();
};

// The list is built on first use, so registrars in other source files can add to it whatever order
// static initialisers run in.
std::vector<Scenario>& Scenarios() {
  static std::vector<Scenario> scenarios;
  return scenarios;
}

volatile LONG Failures;
TestCallLog SharedLog;
// Keeps a second LoadDriverAndHelper call from initialising a lock that is already in use.
bool SharedLogReady;

struct WindowSearch {
  DWORD Process;
  std::vector<HWND> Found;
};

// Visible dialog-class top-level windows of this process.
BOOL CALLBACK CollectDialogWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // A longer class name is cut to 15 characters, which still cannot equal the six of "#32770".
  char className[16];
  GetClassNameA(window, className, sizeof className);
  if (process == search->Process && lstrcmpA(className, "#32770") == 0 &&
      IsWindowVisible(window)) {
    search->Found.push_back(window);
  }
  return TRUE;
}

// Returning false lets a check end in this call and lets a scenario bail out with "if
// (!CHECK(...)) return"; a failure by itself does not stop the scenario.
bool Fail(const std::string& message, const char* file, int line) {
  InterlockedIncrement(&Failures);
  printf("  %s:%d: %s\n", file, line, message.c_str());
  fflush(stdout);
  return false;
}

// A call across the plug-in's boundary moved the stack wrongly, in the test
// host or in the test driver (possibly on the driver's delivery thread).
void __cdecl StackFault(const char* message) {
  InterlockedIncrement(&Failures);
  printf("  stack guard: %s\n", message);
  fflush(stdout);
}

// The plug-in's exports as GetProcAddress found them, and one guarded
// wrapper per export with the export's own signature.
#define RAW_EXPORT_MEMBER(ordinal, name, params, args) GuardedFunction name;
// The wrappers have the exports' exact signatures and so no parameter for a target; they find it
// here. The table is shared by the whole process, so a later LoadPlugin redirects the wrappers for
// earlier environments too.
struct {
  QUORVEL_EXPORTS(RAW_EXPORT_MEMBER)
} RawExports;
#undef RAW_EXPORT_MEMBER

// Adds the leading comma only when there are arguments: "(a, b)" becomes ", a, b", while "()"
// becomes nothing and leaves the GuardedCall argument list well formed.
#define GUARD_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
#define GUARDED_EXPORT(ordinal, name, params, args)                                        \
  int32_t TARVIO_CDECL Guarded_##name params {                                    \
    return GuardedCall("Quorvel_" #name, RawExports.name,                                    \
                       ArgumentRemoval::ByCaller GUARD_ARGUMENTS args);           \
  }
QUORVEL_EXPORTS(GUARDED_EXPORT)
#undef GUARDED_EXPORT

}  // namespace

// Only the pointer is stored, so the name must outlive the list; WINE_SCENARIO passes a string
// literal.
ScenarioRegistrar::ScenarioRegistrar(const char* name, void (*run)()) {
  Scenarios().push_back({name, run});
}

bool CheckTrue(bool ok, const char* expression, const char* file, int line) {
  return ok || Fail(std::string("expected true: ") + expression, file, line);
}

bool CheckEqual(long long actual, long long expected, const char* expression, const char* file,
                int line) {
  if (actual == expected) return true;
  char text[160];
  snprintf(text, sizeof text, " is %lld, expected %lld", actual, expected);
  return Fail(expression + std::string(text), file, line);
}

bool CheckEqualText(const std::string& actual, const std::string& expected,
                    const char* expression, const char* file, int line) {
  if (actual == expected) return true;
  return Fail(std::string(expression) + " is \"" + actual + "\", expected \"" + expected + "\"",
              file, line);
}

bool CheckEqualList(const std::vector<std::string>& actual,
                    const std::vector<std::string>& expected, const char* expression,
                    const char* file, int line) {
  if (actual == expected) return true;
  std::string message = std::string(expression) + " differs:\n    actual:  ";
  for (const std::string& item : actual) message += item + "; ";
  message += "\n    expected: ";
  for (const std::string& item : expected) message += item + "; ";
  return Fail(message, file, line);
}

bool LoadDriverAndHelper(TestEnvironment& environment, const char* driverPath) {
  if (!SharedLogReady) {
    InitializeCriticalSection(&SharedLog.Lock);
    SharedLogReady = true;
  }
  environment.Driver = LoadLibraryA(driverPath);
  environment.Helper = LoadLibraryA("Quorvel_SourceHelper.dll");
  if (!CHECK(environment.Driver != nullptr) || !CHECK(environment.Helper != nullptr)) return false;
  auto driverControl = reinterpret_cast<TestDriverControlFn>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(environment.Driver, "TestDriverControl")));
  auto helperControl = reinterpret_cast<TestHelperControlFn>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(environment.Helper, "TestHelperControl")));
  if (!CHECK(driverControl != nullptr) || !CHECK(helperControl != nullptr)) return false;
  environment.DriverState = driverControl();
  environment.HelperState = helperControl();
  // Driver and helper write to the same log, so a scenario can check the order of calls across
  // both.
  environment.DriverState->Log = &SharedLog;
  environment.DriverState->ReportStackFault = &StackFault;
  environment.HelperState->Log = &SharedLog;
  return true;
}

bool LoadPlugin(TestEnvironment& environment, DWORD* error) {
  std::string path = ProgramFolder() + "Quorvel_TarvioEx.dll";
  environment.Plugin = LoadLibraryA(path.c_str());
  if (environment.Plugin == nullptr) {
    // The error code is fetched before printf, which may itself change the thread's last error.
    DWORD code = GetLastError();
    if (error != nullptr) *error = code;
    printf("  loading %s failed with error %lu\n", path.c_str(), static_cast<unsigned long>(code));
    return false;
  }
  // Turns false at the first missing export, which silences later reports while binding goes on.
  // With two missing, one message appears and both members are null.
  bool complete = true;
#define BIND_EXPORT(ordinal, name, params, args)                                          \
  RawExports.name = reinterpret_cast<GuardedFunction>(                                    \
      GetProcAddress(environment.Plugin, "Quorvel_" #name));                              \
  environment.Exports.Quorvel_##name = RawExports.name != nullptr ? &Guarded_##name : nullptr; \
  if (complete && RawExports.name == nullptr) {                                           \
    complete = CheckTrue(false, "export Quorvel_" #name " is present", __FILE__, __LINE__); \
  }
  QUORVEL_EXPORTS(BIND_EXPORT)
#undef BIND_EXPORT
  return complete;
}

std::vector<std::string> LoggedCalls() {
  std::vector<std::string> calls;
  EnterCriticalSection(&SharedLog.Lock);
  for (int i = 0; i < SharedLog.Count; ++i) calls.push_back(SharedLog.Entries[i]);
  LeaveCriticalSection(&SharedLog.Lock);
  return calls;
}

void ClearLoggedCalls() {
  EnterCriticalSection(&SharedLog.Lock);
  // Old entries stay in place; LoggedCalls stops at Count, so they are no longer seen.
  SharedLog.Count = 0;
  LeaveCriticalSection(&SharedLog.Lock);
}

HostRecord::HostRecord() {
  // Far larger than the fields the plug-in knows: the rest is the host's.
  context = static_cast<SourceContext*>(calloc(1, sizeof(SourceContext) + 4096));
  InitializeCriticalSection(&context->HostLock);
}

HostRecord::~HostRecord() {
  DeleteCriticalSection(&context->HostLock);
  free(context);
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  // "C:\t\run.exe" gives "C:\t\". Without a backslash, npos + 1 wraps to 0 and the folder is
  // empty.
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

// --- windows -------------------------------------------------------------------

ObservedBox ReadAndCloseMessageBox(HWND box) {
  ObservedBox observed;
  char text[1024];
  GetWindowTextA(box, text, sizeof text);
  observed.Caption = text;
  observed.Owner = GetWindow(box, GW_OWNER);
  HICON errorIcon = LoadIcon(nullptr, IDI_HAND);
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    char className[64];
    GetClassNameA(child, className, sizeof className);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(className, "Static") == 0) {
      // The static type is a number in the low bits, not a set of flags: SS_ICON is 3, so a plain
      // bit test would also match SS_CENTER (1) and SS_RIGHT (2).
      if ((style & SS_TYPEMASK) == SS_ICON) {
        HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        if (icon == errorIcon) observed.ErrorIcon = true;
      } else if (GetDlgCtrlID(child) == 0xFFFF) {
        GetWindowTextA(child, text, sizeof text);
        observed.Text = text;
      }
    } else if (lstrcmpiA(className, "Button") == 0 && (style & WS_VISIBLE) != 0) {
      ++observed.Buttons;
    }
  }
  HWND ok = GetDlgItem(box, IDOK);
  // Posted rather than sent, so this returns without waiting for the box to close; everything has
  // been read by then.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  return observed;
}

WindowWatcher::WindowWatcher(std::function<void(HWND)> handler)
    : handler_(std::move(handler)), thread_(nullptr), stop_(0) {
  thread_ = CreateThread(nullptr, 0, &WindowWatcher::Run, this, 0, nullptr);
}

WindowWatcher::~WindowWatcher() { Stop(); }

// Waiting for the thread first is what allows boxes_ to be read without a lock. A second call,
// such as the destructor's, finds no thread and skips the wait. Calling this from the handler
// would hang, because the handler runs on the thread being waited for.
std::vector<ObservedBox> WindowWatcher::Stop() {
  if (thread_ != nullptr) {
    InterlockedExchange(&stop_, 1);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return boxes_;
}

DWORD WINAPI WindowWatcher::Run(void* self) {
  auto* watcher = static_cast<WindowWatcher*>(self);
  const DWORD process = GetCurrentProcessId();
  while (InterlockedCompareExchange(&watcher->stop_, 0, 0) == 0) {
    WindowSearch search{process, {}};
    EnumWindows(&CollectDialogWindow, reinterpret_cast<LPARAM>(&search));
    for (HWND window : search.Found) {
      // An answered box can still be open on the next pass, so handles are remembered to keep it
      // from being handled twice.
      const std::vector<HWND>& seen = watcher->seen_;
      if (std::find(seen.begin(), seen.end(), window) != seen.end()) continue;
      watcher->seen_.push_back(window);
      if (watcher->handler_) {
        watcher->handler_(window);
      } else {
        watcher->boxes_.push_back(ReadAndCloseMessageBox(window));
      }
    }
    // A dialog that opens and closes between two passes goes unnoticed.
    Sleep(20);
  }
  return 0;
}

// --- the program ----------------------------------------------------------------

int main(int argc, char** argv) {
  // Without buffering, output printed before a crash is not lost.
  setvbuf(stdout, nullptr, _IONBF, 0);
  SetStackFaultHandler(&StackFault);
  if (argc == 2 && strcmp(argv[1], "--list") == 0) {
    for (const Scenario& scenario : Scenarios()) printf("%s\n", scenario.Name);
    return 0;
  }
  if (argc != 2) {
    printf("usage: %s --list | <scenario>\n", argv[0]);
    return 2;
  }
  for (const Scenario& scenario : Scenarios()) {
    if (strcmp(scenario.Name, argv[1]) != 0) continue;
    uint32_t seed = 0;
    // The seed is the sum of the name's character codes, "AB" giving 65 + 66 = 131, so a scenario
    // gets the same rotation on every run.
    for (const char* c = scenario.Name; *c != '\0'; ++c) seed += static_cast<unsigned char>(*c);
    SetStackGuardRotation(seed);
    scenario.Run();
    printf("%s %s\n", Failures == 0 ? "PASS" : "FAIL", scenario.Name);
    // Exit codes are 0 for a pass, 1 for a failure or an unknown name, and 2 for wrong usage.
    return Failures == 0 ? 0 : 1;
  }
  printf("FAIL %s: no such scenario\n", argv[1]);
  return 1;
}
