#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "tools/probe/os/probe_os.h"

const char kProbePluginFile[] = "Quorvel_TarvioEx.so";
const char kProbeDriverFile[] = "libtarvio.so";

void* ProbeLoadLibrary(const char* path, std::string* error) {
  // Global, so that a driver loaded ahead of the plug-in is the one it binds.
  void* library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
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
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "./";
  path[length] = '\0';
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "./" : folder.substr(0, slash + 1);
}

bool ProbeStdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool ProbeStdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
bool ProbeIsTerminal(FILE* stream) { return isatty(fileno(stream)) != 0; }

bool ProbeLocalTime(int64_t epochSeconds, struct tm* local, long* offsetSeconds) {
  const time_t moment = static_cast<time_t>(epochSeconds);
  if (localtime_r(&moment, local) == nullptr) return false;
  *offsetSeconds = local->tm_gmtoff;
  return true;
}

int ProbeTerminalColumns(FILE* stream) {
  struct winsize size = {};
  if (isatty(fileno(stream)) == 0 || ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

double ProbeCpuSeconds() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void ProbeInitHostLock(HostLockType* lock) { pthread_mutex_init(lock, nullptr); }
void ProbeDestroyHostLock(HostLockType* lock) { pthread_mutex_destroy(lock); }

void* ProbeDriverFunction(const std::string& driverPath, const char* name) {
  // RTLD_NOLOAD: only a driver that is loaded already; the reference taken
  // is given back at once, the plug-in's own keeps it loaded.
  const char* file = driverPath.empty() ? kProbeDriverFile : driverPath.c_str();
  void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  void* address = dlsym(library, name);
  dlclose(library);
  return address;
}

namespace {

// The monotonic time of the first stop signal in milliseconds, -1 before.
std::atomic<int64_t> FirstStop{-1};
static_assert(std::atomic<int64_t>::is_always_lock_free, "used in a signal handler");

int64_t MonotonicMilliseconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The files a second stop removes: a name is written first, then its slot
// marked as in use.
enum : int { kInterruptFiles = 4, kInterruptPath = 4096 };
char InterruptFiles[kInterruptFiles][kInterruptPath];
std::atomic<bool> InterruptFileUsed[kInterruptFiles];
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

// Only async-signal-safe work: the clock, a lock-free exchange, unlink or
// _exit.
void OnStopSignal(int) {
  const int saved = errno;
  const int64_t now = MonotonicMilliseconds();
  int64_t first = -1;
  if (!FirstStop.compare_exchange_strong(first, now) &&
      now - first >= static_cast<int64_t>(kProbeStopCopyMilliseconds)) {
    for (int slot = 0; slot < kInterruptFiles; ++slot) {
      if (InterruptFileUsed[slot].load()) unlink(InterruptFiles[slot]);
    }
    _exit(kProbeExitInterrupted);
  }
  errno = saved;
}

}  // namespace

void ProbeInstallStopHandler() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal or a dropped remote session: the capture still ends
  // cleanly, and whatever it writes to files is complete.
  sigaction(SIGHUP, &action, nullptr);
}

bool ProbeStopRequested() { return FirstStop.load() >= 0; }

int ProbeRemoveOnInterrupt(const char* path) {
  if (strlen(path) >= kInterruptPath) return -1;
  for (int slot = 0; slot < kInterruptFiles; ++slot) {
    if (InterruptFileUsed[slot].load()) continue;
    snprintf(InterruptFiles[slot], kInterruptPath, "%s", path);
    InterruptFileUsed[slot].store(true);
    return slot;
  }
  return -1;
}

void ProbeKeepOnInterrupt(int slot) {
  if (slot >= 0 && slot < kInterruptFiles) InterruptFileUsed[slot].store(false);
}

bool ProbeReplaceFile(const char* from, const char* to) { return rename(from, to) == 0; }

// No message boxes here: the plug-in's messages are lines on standard error.
bool ProbeSilentByDefault(std::string*) { return false; }

void ProbeKeepRunningOnWriteErrors() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void ProbeStdoutForData() { ProbeKeepRunningOnWriteErrors(); }

void ProbeStdoutForReport() { setvbuf(stdout, nullptr, _IOLBF, BUFSIZ); }
