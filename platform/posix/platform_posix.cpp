// Operating-system services, POSIX implementation (the native build used by
// the probe host and the demo).
#include <ctype.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "platform/platform.h"

void* PlatformLoadLibrary(const char* fileName) {
  // "name.dll" is the shared object "libname.so", found by the dynamic linker.
  char soName[256];
  size_t length = strlen(fileName);
  if (length > 4 && strcasecmp(fileName + length - 4, ".dll") == 0 &&
      length + 4 < sizeof soName) {
    snprintf(soName, sizeof soName, "lib%.*s.so", static_cast<int>(length - 4), fileName);
    fileName = soName;
  }
  return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

PlatformProc PlatformResolve(void* library, const char* name) {
  void* address = dlsym(library, name);
  PlatformProc proc;
  static_assert(sizeof proc == sizeof address);
  memcpy(&proc, &address, sizeof proc);
  return proc;
}

void PlatformFreeLibrary(void* library) { dlclose(library); }

size_t PlatformHostExecutablePath(char* out, size_t size) {
  char fullName[4096];
  ssize_t length = readlink("/proc/self/exe", fullName, sizeof fullName - 1);
  if (length <= 0) return 0;
  fullName[length] = '\0';
  size_t result = static_cast<size_t>(length);
  if (result < size) memcpy(out, fullName, result + 1);
  return result;
}

char PlatformPathSeparator() { return '/'; }

// The private-profile rules: section and key match without regard to case,
// the first matching key of the first matching section counts, and the value
// is its leading decimal integer (after an optional sign); anything missing
// gives the default.
static char* Trim(char* text) {
  while (isspace(static_cast<unsigned char>(*text)) != 0) ++text;
  char* end = text + strlen(text);
  while (end > text && isspace(static_cast<unsigned char>(end[-1])) != 0) --end;
  *end = '\0';
  return text;
}

static int32_t LeadingInteger(const char* text) {
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t PlatformReadIniInt(const char* section, const char* key, int32_t defaultValue,
                           const char* path) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) return defaultValue;
  char line[1024];
  bool inSection = false;
  int32_t result = defaultValue;
  while (fgets(line, sizeof line, file) != nullptr) {
    char* text = Trim(line);
    if (*text == '[') {
      char* close = strchr(text, ']');
      if (close == nullptr) continue;
      *close = '\0';
      if (inSection) break;  // the section has ended without the key
      inSection = strcasecmp(Trim(text + 1), section) == 0;
      continue;
    }
    if (!inSection || *text == ';') continue;
    char* equals = strchr(text, '=');
    if (equals == nullptr) continue;
    *equals = '\0';
    if (strcasecmp(Trim(text), key) != 0) continue;
    result = LeadingInteger(Trim(equals + 1));
    break;
  }
  fclose(file);
  return result;
}

void PlatformMessageBox(WindowHandle, const char* text, const char* caption, uint32_t) {
  // No desktop here: the box becomes a line on standard error.
  fprintf(stderr, "[%s] %s\n", caption, text);
}

void PlatformEnterLock(HostLockType* lock) { pthread_mutex_lock(lock); }

void PlatformLeaveLock(HostLockType* lock) { pthread_mutex_unlock(lock); }
