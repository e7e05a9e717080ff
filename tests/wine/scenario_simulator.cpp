// The simulated driver (the real "tarvio.dll" of the build, one folder up) in
// a host process whose msvcrt locale has a decimal comma: its settings read
// the same, and a bad settings line fails the driver's start with its message
// instead of ending the host. And a dead tuner's recovery as the 32-bit
// DLL: no lock and no data until the tune after its dead tunes. One scenario
// per process: the driver reads its settings once.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using CheckForDvbFunction = int32_t(__cdecl*)(void);
using StartDvbExFunction = int32_t(__cdecl*)(int32_t);
using StopDvbFunction = int32_t(__cdecl*)(void);
using TuneFunction = int32_t(__cdecl*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using StatisticFunction = int32_t(__cdecl*)(void*);
using SetFilterFunction = int32_t(__cdecl*)(int32_t, StreamDataCallbackType, int32_t, int32_t,
                                            int32_t*);
using DelFilterFunction = int32_t(__cdecl*)(int32_t);

// The settings file named by TARVIO_SIM_CONFIG, written beside the program.
bool UseSettings(const char* name, const char* text) {
  const std::string path = ProgramFolder() + name;
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return CHECK(!"the settings file can be written");
  fputs(text, file);
  fclose(file);
  const std::string assignment = "TARVIO_SIM_CONFIG=" + path;
  return CHECK_EQ(_putenv(assignment.c_str()), 0);
}

bool UseCommaLocale() {
  return CHECK(setlocale(LC_ALL, "German_Germany.1252") != nullptr) &&
         CHECK_TEXT(localeconv()->decimal_point, ",");
}

// An entry point as a function of no particular type, cast to its own by
// the caller.
void (*Entry(HMODULE driver, const char* name))(void) {
  return reinterpret_cast<void (*)(void)>(GetProcAddress(driver, name));
}

// Lists the simulator's tuners and opens the first: what a host's start does.
struct DriverStart {
  int32_t Tuners = -1;
  int32_t Opened = -1;
};

DriverStart StartSimulator() {
  DriverStart start;
  const std::string path = ProgramFolder() + "..\\tarvio.dll";
  HMODULE driver = LoadLibraryA(path.c_str());
  if (driver == nullptr) {
    CHECK(!"the simulator loads");
    return start;
  }
  auto checkForDvb = reinterpret_cast<CheckForDvbFunction>(Entry(driver, "CheckForDVB"));
  auto startDvbEx = reinterpret_cast<StartDvbExFunction>(Entry(driver, "StartDVBEx"));
  auto stopDvb = reinterpret_cast<StopDvbFunction>(Entry(driver, "StopDVB"));
  if (CHECK(checkForDvb != nullptr && startDvbEx != nullptr && stopDvb != nullptr)) {
    start.Tuners = checkForDvb();
    start.Opened = startDvbEx(0);
    if (start.Opened == 1) stopDvb();
  }
  FreeLibrary(driver);
  return start;
}

std::string FileText(const std::string& path) {
  std::string text;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  fclose(file);
  return text;
}

// The entry points a host tunes and receives with.
struct SimulatorCalls {
  CheckForDvbFunction CheckForDvb = nullptr;
  StartDvbExFunction StartDvbEx = nullptr;
  StopDvbFunction StopDvb = nullptr;
  TuneFunction Tune = nullptr;  // SetChannel2ExEx
  StatisticFunction Statistic = nullptr;
  SetFilterFunction SetFilter = nullptr;
  DelFilterFunction DelFilter = nullptr;
};

bool BindSimulator(HMODULE driver, SimulatorCalls* calls) {
  calls->CheckForDvb = reinterpret_cast<CheckForDvbFunction>(Entry(driver, "CheckForDVB"));
  calls->StartDvbEx = reinterpret_cast<StartDvbExFunction>(Entry(driver, "StartDVBEx"));
  calls->StopDvb = reinterpret_cast<StopDvbFunction>(Entry(driver, "StopDVB"));
  calls->Tune = reinterpret_cast<TuneFunction>(Entry(driver, "SetChannel2ExEx"));
  calls->Statistic = reinterpret_cast<StatisticFunction>(Entry(driver, "Statistic"));
  calls->SetFilter = reinterpret_cast<SetFilterFunction>(Entry(driver, "SetFilter"));
  calls->DelFilter = reinterpret_cast<DelFilterFunction>(Entry(driver, "DelFilter"));
  return CHECK(calls->CheckForDvb != nullptr && calls->StartDvbEx != nullptr &&
               calls->StopDvb != nullptr && calls->Tune != nullptr &&
               calls->Statistic != nullptr && calls->SetFilter != nullptr &&
               calls->DelFilter != nullptr);
}

volatile LONG BlocksReceived = 0;

int32_t __stdcall CountBlock(intptr_t, intptr_t) {
  InterlockedIncrement(&BlocksReceived);
  return 1;
}

bool Locked(const SimulatorCalls& calls) {
  int32_t record[4] = {};
  return CHECK_EQ(calls.Statistic(record), 1) && record[0] == 1;
}

// Up to 10 s for the blocks to come.
bool WaitForBlocks(LONG count) {
  for (int i = 0; i < 1000 && BlocksReceived < count; ++i) Sleep(10);
  return BlocksReceived >= count;
}

// The ends of the tally's lines, from "dead" on (the driver writes the file
// in text mode: its lines end with \r\n).
std::vector<std::string> DeadWords(const std::string& text) {
  std::vector<std::string> ends;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t dead = line.find(" dead ");
    ends.push_back(dead == std::string::npos ? line : line.substr(dead + 1));
    at = end + 1;
  }
  return ends;
}

}  // namespace

// dead=0 deadtunes=1: the first tune is dead from the start, the second
// (a dead tune) too, the third locks and delivers; the tally counts them.
WINE_SCENARIO(sim_dead_tuner_recovers_after_its_dead_tunes) {
  if (!UseSettings("sim-dead.ini",
                   "[Simulator]\nPace = unthrottled\nBlockPackets = 64\n[Tuner]\nType = 8\n"
                   "Channel = freq=346 sr=6900 rate=2 dead=0 deadtunes=1\n")) {
    return;
  }
  const std::string report = ProgramFolder() + "sim-dead-report.txt";
  DeleteFileA(report.c_str());
  if (!CHECK_EQ(_putenv(("TARVIO_SIM_REPORT=" + report).c_str()), 0)) return;
  const std::string path = ProgramFolder() + "..\\tarvio.dll";
  HMODULE driver = LoadLibraryA(path.c_str());
  SimulatorCalls calls;
  if (!CHECK(driver != nullptr) || !BindSimulator(driver, &calls)) return;
  int32_t handle = 0;
  if (CHECK_EQ(calls.CheckForDvb(), 1) && CHECK_EQ(calls.StartDvbEx(0), 1) &&
      CHECK_EQ(calls.Tune(346000, 8000, 6900000, 8, -1), 1) && CHECK(!Locked(calls)) &&
      CHECK_EQ(calls.SetFilter(8192, CountBlock, 2, 1, &handle), 1) &&
      CHECK_EQ(calls.Tune(346000, 8000, 6900000, 8, -1), 1) && CHECK(!Locked(calls))) {
    CHECK_EQ(BlocksReceived, 0);
    CHECK_EQ(calls.Tune(346000, 8000, 6900000, 8, -1), 1);
    CHECK(Locked(calls));
    CHECK(WaitForBlocks(3));
    CHECK_EQ(calls.DelFilter(handle), 1);
  }
  calls.StopDvb();
  FreeLibrary(driver);
  _putenv("TARVIO_SIM_REPORT=");
  CHECK_LIST(DeadWords(FileText(report)),
             (std::vector<std::string>{"dead 1 deadtunes 0 tunes 1", "dead 0 deadtunes 1 tunes 2",
                                       "dead 0 deadtunes 0 tunes 3"}));
}

WINE_SCENARIO(sim_reads_numbers_under_a_decimal_comma_locale) {
  if (!UseCommaLocale()) return;
  if (!UseSettings("sim-comma-locale.ini",
                   "[Tuner]\nType = 8\n"
                   "Channel = freq=346.5 sr=6900 rate=50.9 snr=35.8 ber=1e-9 stall=1.5+0.5\n")) {
    return;
  }
  const DriverStart start = StartSimulator();
  CHECK_EQ(start.Tuners, 1);
  CHECK_EQ(start.Opened, 1);
  setlocale(LC_ALL, "C");
}

WINE_SCENARIO(sim_bad_setting_fails_start_with_its_message) {
  if (!UseCommaLocale()) return;
  if (!UseSettings("sim-bad-line.ini", "[Tuner]\nChannel = freq=11954 rate=38,0\n")) return;
  // The driver writes its message to the process's standard error, which
  // msvcrt shares between the program and the driver.
  const std::string errors = ProgramFolder() + "sim-bad-line-errors.txt";
  if (!CHECK(freopen(errors.c_str(), "w", stderr) != nullptr)) return;
  const DriverStart start = StartSimulator();
  fflush(stderr);
  CHECK_EQ(start.Tuners, 0);
  CHECK_EQ(start.Opened, 0);
  const std::string text = FileText(errors);
  CHECK(text.find("line 2: bad channel item \"rate=38,0\"") != std::string::npos);
  setlocale(LC_ALL, "C");
}
