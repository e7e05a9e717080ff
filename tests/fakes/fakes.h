// Test doubles linked in place of the driver library, the host helper and the
// operating system. Each test scripts what it needs and reads the call logs.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../common/call_format.h"
#include "driver/driver_table.h"
#include "host/source_context.h"

// One std::function per driver entry point; an empty one is an absent entry
// point (the fake library does not export it).
struct FakeDriver {
#define TARVIO_FAKE_MEMBER(name, mandatory, params, args) std::function<int32_t params> name;
  TARVIO_ENTRY_POINTS(TARVIO_FAKE_MEMBER)
#undef TARVIO_FAKE_MEMBER
};

struct RecordedMessageBox {
  WindowHandle Owner;
  std::string Text;
  std::string Caption;
  uint32_t Style;
};

struct FakeWorld {
  FakeDriver Driver;
  // Every driver and helper call in order, as "Name(arg, arg)".
  std::vector<std::string> Calls;

  // Platform.
  bool LibraryLoads = true;
  std::vector<std::string> LoadedLibraries;
  int LibraryFrees = 0;
  std::string HostExecutable = "C:\\Host\\quorvel.exe";
  bool HostExecutableFails = false;
  char PathSeparator = '\\';
  // path -> "section/key" -> value (matched without regard to case by the test).
  std::map<std::string, std::map<std::string, int32_t>> IniFiles;
  std::vector<std::string> IniReads;  // "path|section|key"
  std::vector<RecordedMessageBox> MessageBoxes;
  int LockEnters = 0;
  int LockLeaves = 0;

  // Helper results.
  int32_t ChannelFrequencyResult = 0;
  std::function<int32_t(intptr_t, intptr_t)> DeliverBlock;
  std::function<void(char*)> PrepareArguments;
  int32_t DialogResult = 0;

  // Called inside each enter (entering true) and leave of the host lock.
  std::function<void(HostLockType* lock, bool entering)> LockHook;
};

FakeWorld& Fake();
// Fresh fakes: the six mandatory entry points present (answering 1), nothing
// else, no calls logged.
void ResetFakes();
// Makes an entry point present with a fixed answer, ignoring its arguments.
template <typename Signature>
void Answer(std::function<Signature>& entryPoint, int32_t result) {
  entryPoint = [result](auto...) { return result; };
}

// The calls logged since the last reset whose name starts with prefix.
std::vector<std::string> CallsStartingWith(const std::string& prefix);
