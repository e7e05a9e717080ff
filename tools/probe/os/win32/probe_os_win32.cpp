#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform_types.h"
#include "tools/probe/os/probe_os.h"

const char kProbePluginFile[] = "Quorvel_TarvioEx.dll";
const char kProbeDriverFile[] = "tarvio.dll";

static bool LastLoadRefused;

bool ProbeLastLoadRefused() { return LastLoadRefused; }

void* ProbeLoadLibrary(const char* path, std::string* error) {
  // No "missing DLL" dialog: the failure is reported on the console.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  HMODULE library = LoadLibraryA(path);
  const DWORD code = GetLastError();
  SetErrorMode(previous);
  LastLoadRefused = library == nullptr && code == ERROR_DLL_INIT_FAILED;
  if (library == nullptr) {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) text[--length] = 0;
    char line[320];
    snprintf(line, sizeof line, "error %lu%s%s", static_cast<unsigned long>(code),
             text[0] != '\0' ? ": " : "", text);
    *error = line;
  }
  return reinterpret_cast<void*>(library);
}

void* ProbeResolve(void* library, const char* name) {
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(library), name);
  void* address;
  static_assert(sizeof address == sizeof proc);
  memcpy(&address, &proc, sizeof address);
  return address;
}

void ProbeFreeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

bool ProbeFileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

std::string ProbeExecutableFolder() {
  char path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return ".\\";
  std::string folder(path, length);
  const size_t separator = folder.find_last_of("\\/");
  return separator == std::string::npos ? ".\\" : folder.substr(0, separator + 1);
}

bool ProbeStdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool ProbeStdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool ProbeIsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

bool ProbeLocalTime(int64_t epochSeconds, struct tm* local, long* offsetSeconds) {
  const __time64_t moment = epochSeconds;
  if (_localtime64_s(local, &moment) != 0) return false;
  // The local fields read as UTC give the moment shifted by the offset.
  struct tm fields = *local;
  const __time64_t shifted = _mkgmtime64(&fields);
  if (shifted == -1) return false;
  *offsetSeconds = static_cast<long>(shifted - moment);
  return true;
}

int ProbeTerminalColumns(FILE* stream) {
  if (!ProbeIsTerminal(stream)) return 0;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands the handle as an integer
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(console, &info) == FALSE) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

double ProbeCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) == 0) return 0;
  auto seconds = [](const FILETIME& time) {
    const unsigned long long ticks =
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) / 1e7;  // 100 ns units
  };
  return seconds(kernel) + seconds(user);
}

void ProbeInitHostLock(HostLockType* lock) { InitializeCriticalSection(lock); }
void ProbeDestroyHostLock(HostLockType* lock) { DeleteCriticalSection(lock); }

void* ProbeDriverFunction(const std::string&, const char* name) {
  // The module the plug-in loaded: a --driver file was loaded under its own
  // base name, which is the driver's, so one name finds either.
  HMODULE driver = GetModuleHandleA(kProbeDriverFile);
  return driver == nullptr ? nullptr : ProbeResolve(reinterpret_cast<void*>(driver), name);
}

static volatile LONG StopEvents = 0;  // how many have come
static volatile LONG StopRequested = 0;  // set once FirstStopTick holds the first one's time
static volatile LONG FirstStopTick = 0;

// The files a second stop removes (a file still open stays).
enum : int { kInterruptFiles = 4, kInterruptPath = MAX_PATH };
static char InterruptFiles[kInterruptFiles][kInterruptPath];
static volatile LONG InterruptFileUsed[kInterruptFiles];

// Runs on a thread of its own that the system starts for each event.
static BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  const DWORD now = GetTickCount();
  if (InterlockedIncrement(&StopEvents) == 1) {
    InterlockedExchange(&FirstStopTick, static_cast<LONG>(now));
    InterlockedExchange(&StopRequested, 1);
    // Closing the console ends the process when this returns: give the
    // capture loop the time to stop the plug-in and write the summary.
    if (event == CTRL_CLOSE_EVENT) Sleep(4000);
    return TRUE;
  }
  // A later event: its thread may have overtaken the first one's.
  while (InterlockedCompareExchange(&StopRequested, 0, 0) == 0) Sleep(1);
  const DWORD first = static_cast<DWORD>(InterlockedCompareExchange(&FirstStopTick, 0, 0));
  if (now - first >= kProbeStopCopyMilliseconds) {
    for (int slot = 0; slot < kInterruptFiles; ++slot) {
      if (InterlockedCompareExchange(&InterruptFileUsed[slot], 0, 0) != 0) {
        DeleteFileA(InterruptFiles[slot]);
      }
    }
    ExitProcess(kProbeExitInterrupted);
  }
  return TRUE;  // a copy of the first
}

void ProbeInstallStopHandler() {
  // A process started in a group of its own begins with Ctrl-C ignored.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool ProbeStopRequested() { return InterlockedCompareExchange(&StopRequested, 0, 0) != 0; }

int ProbeRemoveOnInterrupt(const char* path) {
  if (strlen(path) >= kInterruptPath) return -1;
  for (int slot = 0; slot < kInterruptFiles; ++slot) {
    if (InterlockedCompareExchange(&InterruptFileUsed[slot], 0, 0) != 0) continue;
    snprintf(InterruptFiles[slot], kInterruptPath, "%s", path);
    InterlockedExchange(&InterruptFileUsed[slot], 1);
    return slot;
  }
  return -1;
}

void ProbeKeepOnInterrupt(int slot) {
  if (slot >= 0 && slot < kInterruptFiles) InterlockedExchange(&InterruptFileUsed[slot], 0);
}

bool ProbeReplaceFile(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

bool ProbeSilentByDefault(std::string* why) {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0) return false;
  *why = "standard input is not a console";
  return true;
}

// Windows has no SIGPIPE: a write to a closed pipe fails by itself.
void ProbeKeepRunningOnWriteErrors() {}

void ProbeStdoutForData() { _setmode(_fileno(stdout), _O_BINARY); }

// The C runtime here has no line buffering: unbuffered keeps the order.
void ProbeStdoutForReport() { setvbuf(stdout, nullptr, _IONBF, 0); }
