// A small harness for Windows test programs run under wine: named
// scenarios, checks, the real plug-in loaded with the test driver and the
// test helper, and a watcher that inspects and answers real windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "plugin/exports.h"
#include "test_driver.h"
#include "test_helper.h"

// --- scenarios and checks ---------------------------------------------------
struct ScenarioRegistrar {
  ScenarioRegistrar(const char* name, void (*run)());
};
#define WINE_SCENARIO(name)                                        \
  static void name();                                              \
  static ScenarioRegistrar name##_registrar(#name, &name);         \
  static void name()

bool CheckTrue(bool ok, const char* expression, const char* file, int line);
bool CheckEqual(long long actual, long long expected, const char* expression, const char* file,
                int line);
bool CheckEqualText(const std::string& actual, const std::string& expected,
                    const char* expression, const char* file, int line);
bool CheckEqualList(const std::vector<std::string>& actual,
                    const std::vector<std::string>& expected, const char* expression,
                    const char* file, int line);
#define CHECK(condition) CheckTrue((condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected) \
  CheckEqual(static_cast<long long>(actual), static_cast<long long>(expected), #actual, __FILE__, __LINE__)
#define CHECK_TEXT(actual, expected) CheckEqualText((actual), (expected), #actual, __FILE__, __LINE__)
#define CHECK_LIST(actual, expected) CheckEqualList((actual), (expected), #actual, __FILE__, __LINE__)

// --- the plug-in and its two libraries ---------------------------------------

// The exports as the scenarios call them: each member calls the plug-in's
// export through the stack guard (stack_guard.h), which fails the scenario
// when an export does not leave its arguments to the caller.
struct PluginExports {
#define PLUGIN_EXPORT_MEMBER(ordinal, name, params, args) \
  decltype(&::Quorvel_##name) Quorvel_##name;
  QUORVEL_EXPORTS(PLUGIN_EXPORT_MEMBER)
#undef PLUGIN_EXPORT_MEMBER
};

struct TestEnvironment {
  HMODULE Driver = nullptr;
  TestDriverState* DriverState = nullptr;
  HMODULE Helper = nullptr;
  TestHelperState* HelperState = nullptr;
  HMODULE Plugin = nullptr;
  PluginExports Exports = {};
};

// Loads the test driver (from driverPath; the plug-in's own load of
// "tarvio.dll" then finds this module) and the test helper, and connects both
// to the shared call log. Scenarios script the driver before LoadPlugin.
bool LoadDriverAndHelper(TestEnvironment& environment, const char* driverPath = "tarvio.dll");
// Loads Quorvel_TarvioEx.dll from the test program's folder and binds all
// exports by name (through the stack guard), naming the first one missing.
// Returns false if the load failed (with the system's error in *error when
// given).
bool LoadPlugin(TestEnvironment& environment, DWORD* error = nullptr);

// The calls logged so far by driver and helper, in order; and a fresh start.
std::vector<std::string> LoggedCalls();
void ClearLoggedCalls();

// A zeroed host record with its lock initialised, as the host keeps it.
struct HostRecord {
  HostRecord();
  ~HostRecord();
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;
  SourceContext* operator->() { return context; }
  SourceContext* context;
};

// The folder of the test program, with a trailing backslash.
std::string ProgramFolder();

// --- real windows ------------------------------------------------------------
// What a message box showed.
struct ObservedBox {
  std::string Caption;
  std::string Text;
  HWND Owner = nullptr;
  bool ErrorIcon = false;  // the system's error (hand) icon
  int Buttons = 0;         // visible push buttons
};

// Watches the test program's top-level dialog windows on a thread of its own
// while the main thread sits in a modal loop. The handler is called once per
// new window; by default every window is read as a message box and answered
// with OK.
class WindowWatcher {
 public:
  explicit WindowWatcher(std::function<void(HWND)> handler = nullptr);
  ~WindowWatcher();
  // The one owner of the watching thread.
  WindowWatcher(const WindowWatcher&) = delete;
  WindowWatcher& operator=(const WindowWatcher&) = delete;
  // Stops watching; returns the message boxes seen by the default handler.
  std::vector<ObservedBox> Stop();

 private:
  static DWORD WINAPI Run(void* self);
  std::function<void(HWND)> handler_;
  HANDLE thread_;
  volatile LONG stop_;
  std::vector<HWND> seen_;
  std::vector<ObservedBox> boxes_;
};

// Reads a message box and presses its OK button.
ObservedBox ReadAndCloseMessageBox(HWND box);
