// probe_stop: the Windows stop path of the probe, as a console user takes
// it. Starts probe.exe (beside this program) on a console, sends it a
// console control event after 1.5 s (when asked, a second one 1 s later:
// sooner, the probe would take it for a copy of the first), and ends with
// the probe's exit status; 90 when the event could not be sent, 91 when the
// probe did not end within 30 s. For the second event to find the stop still
// under way, the probe's channel needs a stopdelay (TARVIO_SIM_CONFIG).
//
// For Windows itself: wine 8 does not deliver these events (Ctrl-Break is
// refused, Ctrl-C from GenerateConsoleCtrlEvent reaches no process), so the
// wine run sends the probe a Unix SIGINT instead, which wine turns into the
// same CTRL_C_EVENT for the console control handlers.
//   EVENT: "break" or "break2": Ctrl-Break to the probe, which runs in a
//          process group of its own;
//          "c" or "c2": Ctrl-C to every process of the console (this one
//          ignores it).
//
// usage: probe_stop.exe EVENT [probe arguments...]
#include <stdio.h>
#include <string.h>

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

static std::string Quoted(const char* argument) {
  if (argument[0] != '\0' && strpbrk(argument, " \t\"") == nullptr) return argument;
  std::string out = "\"";
  for (const char* at = argument; *at != '\0'; ++at) {
    if (*at == '"') out += '\\';
    out += *at;
  }
  return out + "\"";
}

// The command line that starts probe.exe (beside this program) with the
// probe's arguments; false when this program's path cannot be read.
static bool ProbeCommand(int argc, char** argv, std::string* command) {
  char self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::string folder(self, length);
  folder.erase(folder.find_last_of("\\/") + 1);
  const std::string probe = folder + "probe.exe";
  *command = Quoted(probe.c_str());
  for (int i = 2; i < argc; ++i) {
    *command += ' ';
    *command += Quoted(argv[i]);
  }
  return true;
}

// Starts the probe: with controlC in this program's process group (this
// program ignores Ctrl-C), else in a group of its own.
static bool StartOnConsole(const std::string& command, bool controlC,
                           PROCESS_INFORMATION* process) {
  // A console event needs a console: the probe shares ours, while its
  // output still goes where ours went.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Started from a Unix shell, wine gives the process a console that takes
  // no control events: swap it for a console of its own.
  FreeConsole();
  if (!AllocConsole()) {
    fprintf(stderr, "probe_stop: no console: AllocConsole failed: error %lu\n",
            static_cast<unsigned long>(GetLastError()));
  }
  if (controlC) SetConsoleCtrlHandler(nullptr, TRUE);
  SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(error, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  std::string line = command;
  const DWORD flags = controlC ? 0 : CREATE_NEW_PROCESS_GROUP;
  if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                     &startup, process)) {
    return true;
  }
  fprintf(stderr, "probe_stop: cannot start %s: error %lu\n", command.c_str(),
          static_cast<unsigned long>(GetLastError()));
  return false;
}

// The console events, 1.5 s after the start and 1 s apart; false when one
// could not be sent.
static bool SendEvents(const PROCESS_INFORMATION& process, bool controlC, int events) {
  Sleep(1500);
  for (int i = 0; i < events; ++i) {
    if (i > 0) Sleep(1000);
    const BOOL sent = controlC ? GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)
                               : GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId);
    if (!sent) {
      fprintf(stderr, "probe_stop: GenerateConsoleCtrlEvent failed: error %lu\n",
              static_cast<unsigned long>(GetLastError()));
      return false;
    }
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: probe_stop.exe EVENT [probe arguments...]\n");
    return 2;
  }
  const std::string event = argv[1];
  const bool controlC = event == "c" || event == "c2";
  if (!controlC && event != "break" && event != "break2") return 2;
  const int events = event.back() == '2' ? 2 : 1;
  std::string command;
  if (!ProbeCommand(argc, argv, &command)) return 2;
  PROCESS_INFORMATION process = {};
  if (!StartOnConsole(command, controlC, &process)) return 2;
  if (!SendEvents(process, controlC, events)) {
    TerminateProcess(process.hProcess, 90);
    return 90;
  }
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    fprintf(stderr, "probe_stop: the probe did not end after Ctrl-Break\n");
    TerminateProcess(process.hProcess, 91);
    return 91;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
