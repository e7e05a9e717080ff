// The fake operating system: the driver library is the fake driver, the INI
// files live in memory, message boxes are recorded and lock use is counted.
#include <string.h>
#include <strings.h>

#include "fakes.h"
#include "platform/platform.h"

PlatformProc FakeDriverResolve(const char* name);

// Only its address matters: it is the non-null handle that a successful load gives out.
static int FakeLibraryToken;

void* PlatformLoadLibrary(const char* fileName) {
  // Logged even when the load is set to fail, so attempts can be counted.
  Fake().LoadedLibraries.push_back(fileName);
  return Fake().LibraryLoads ? &FakeLibraryToken : nullptr;
}

// cppcheck-suppress constParameter ; the platform layer's signature
PlatformProc PlatformResolve(void* library, const char* name) {
  // A handle that PlatformLoadLibrary did not give out resolves nothing.
  if (library != &FakeLibraryToken) return nullptr;
  return FakeDriverResolve(name);
}

void PlatformFreeLibrary(void*) { ++Fake().LibraryFrees; }

size_t PlatformHostExecutablePath(char* out, size_t size) {
  if (Fake().HostExecutableFails) return 0;
  const std::string& path = Fake().HostExecutable;
  // A path that does not fit with its terminator leaves the buffer untouched, yet its full length
  // is still returned. ComputeIniPath relies on that: a length of 260 or more for its 260 bytes
  // means too long.
  if (path.size() < size) memcpy(out, path.c_str(), path.size() + 1);
  return path.size();
}

char PlatformPathSeparator() { return Fake().PathSeparator; }

int32_t PlatformReadIniInt(const char* section, const char* key, int32_t defaultValue,
                           const char* path) {
  // Recorded before the lookup, so reads of a file or key that does not exist show up too.
  Fake().IniReads.push_back(std::string(path) + "|" + section + "|" + key);
  auto file = Fake().IniFiles.find(path);
  if (file == Fake().IniFiles.end()) return defaultValue;
  for (const auto& [name, value] : file->second) {
    if (strcasecmp(name.c_str(), (std::string(section) + "/" + key).c_str()) == 0) return value;
  }
  return defaultValue;
}

void PlatformMessageBox(WindowHandle owner, const char* text, const char* caption,
                        uint32_t style) {
  Fake().MessageBoxes.push_back({owner, text, caption, style});
}

void PlatformEnterLock(HostLockType* lock) {
  // Nothing is really locked. The count goes up before the hook runs, so the hook already sees
  // this enter included.
  ++Fake().LockEnters;
  if (Fake().LockHook) Fake().LockHook(lock, true);
}

void PlatformLeaveLock(HostLockType* lock) {
  ++Fake().LockLeaves;
  if (Fake().LockHook) Fake().LockHook(lock, false);
}
