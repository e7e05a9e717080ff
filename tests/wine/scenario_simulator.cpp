// The simulated driver (the real "tarvio.dll" of the build, one folder up) in
// a host process whose msvcrt locale has a decimal comma: its settings read
// the same, and a bad settings line fails the driver's start with its message
// instead of ending the host. One scenario per process: the driver reads its
// settings once.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "harness.h"

namespace {

using CheckForDvbFunction = int32_t(__cdecl*)(void);
using StartDvbExFunction = int32_t(__cdecl*)(int32_t);
using StopDvbFunction = int32_t(__cdecl*)(void);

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

}  // namespace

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
