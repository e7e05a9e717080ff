// Operating-system services, Windows implementation.
#include <string.h>

#include "platform/platform.h"

void* PlatformLoadLibrary(const char* fileName) {
  HMODULE module = LoadLibraryA(fileName);
  // Values below 32 are error codes of the old loader, never a module.
  if (reinterpret_cast<uintptr_t>(module) < 32) return nullptr;
  return reinterpret_cast<void*>(module);
}

PlatformProc PlatformResolve(void* library, const char* name) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
  return reinterpret_cast<PlatformProc>(reinterpret_cast<void (*)(void)>(address));
}

void PlatformFreeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

size_t PlatformHostExecutablePath(char* out, size_t size) {
  // A buffer as large as any Windows path, so that a name too long for the
  // caller is told apart from one that fits.
  static char fullName[32768];
  DWORD length = GetModuleFileNameA(nullptr, fullName, sizeof fullName);
  if (length == 0 || length >= sizeof fullName) return 0;
  if (length < size) memcpy(out, fullName, length + 1);
  return length;
}

char PlatformPathSeparator() { return '\\'; }

int32_t PlatformReadIniInt(const char* section, const char* key, int32_t defaultValue,
                           const char* path) {
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key, defaultValue, path));
}

void PlatformMessageBox(WindowHandle owner, const char* text, const char* caption,
                        uint32_t style) {
  MessageBoxA(owner, text, caption, style);
}

void PlatformEnterLock(HostLockType* lock) { EnterCriticalSection(lock); }

void PlatformLeaveLock(HostLockType* lock) { LeaveCriticalSection(lock); }
