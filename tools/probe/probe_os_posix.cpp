/*
 * Provides library loading, file and terminal checks, CPU time and host locks through POSIX calls,
 * and finds the program's folder through the /proc link of Linux. A handle from ProbeLoadLibrary
 * serves ProbeResolve until ProbeFreeLibrary gives it back. The functions share no variables of
 * their own.
 */
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/probe/probe_os.h"

const char kProbePluginFile[] = "Quorvel_TarvioEx.so";
const char kProbeDriverFile[] = "libtarvio.so";

void* ProbeLoadLibrary(const char* path, std::string* error) {
  // Global, so that a driver loaded ahead of the plug-in is the one it binds.
  void* library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    // dlerror forgets its message once read, so it is called once and the pointer kept.
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "unknown reason";
  }
  return library;
}

bool ProbeLastLoadRefused() { return false; }  // a shared object cannot refuse

void* ProbeResolve(void* library, const char* name) { return dlsym(library, name); }

void ProbeFreeLibrary(void* library) { dlclose(library); }

bool ProbeFileExists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

std::string ProbeExecutableFolder() {
  char path[PATH_MAX];
  // readlink adds no terminator; one byte is held back for it.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "./";
  path[length] = '\0';
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "./" : folder.substr(0, slash + 1);
}

bool ProbeStdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool ProbeStdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

double ProbeCpuSeconds() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // With 1.7 s user and 0.6 s system time this is 1 + 1300000 / 1e6 = 2.3.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void ProbeInitHostLock(HostLockType* lock) { pthread_mutex_init(lock, nullptr); }
void ProbeDestroyHostLock(HostLockType* lock) { pthread_mutex_destroy(lock); }
