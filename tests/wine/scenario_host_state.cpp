// The host's process state as the plug-in must leave it: the x87 control
// word of the host's threads, and msvcrt's locale, which the host may set to
// one with a decimal comma while the status lines keep their full stop.
#include <locale.h>
#include <string.h>

#include <functional>

#include "harness.h"
#include "stack_guard.h"

namespace {

// Windows gives every thread this control word: all exceptions masked,
// 53-bit precision, rounding to nearest. fninit gives 0x37F (64-bit
// precision).
const uint16_t kWindowsControlWord = 0x27F;
// What a host may set instead: 24-bit precision, as Direct3D sets it.
const uint16_t kHostControlWord = 0x07F;

uint16_t ReadControlWord() {
  uint16_t word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

void WriteControlWord(uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

DWORD WINAPI RunFunction(void* function) {
  (*static_cast<std::function<void()>*>(function))();
  return 0;
}

// Runs `function` on a thread of its own and waits for its end.
void OnNewThread(std::function<void()> function) {
  HANDLE thread = CreateThread(nullptr, 0, &RunFunction, &function, 0, nullptr);
  // cppcheck-suppress resourceLeak ; CHECK returns its condition: no thread, no handle
  if (!CHECK(thread != nullptr)) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

uint16_t NewThreadsControlWord() {
  uint16_t word = 0;
  OnNewThread([&word] { word = ReadControlWord(); });
  return word;
}

// A satellite tuner whose SignalInfo reports RF -61 dBm, SNR 7.5 dB and BER
// 0.0000005, and whose GetSignalEx reports 12.3 dB and 0.0001.
int32_t TARVIO_CDECL FillSignalInfo(void* buffer) {
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  memset(bytes, 0xA5, 140);
  const int32_t rfLevel = -61;
  const double snr = 7.5;
  const double ber = 0.0000005;
  memcpy(bytes + 88, &rfLevel, sizeof rfLevel);
  memcpy(bytes + 96, &snr, sizeof snr);
  memcpy(bytes + 104, &ber, sizeof ber);
  return 1;
}

int32_t TARVIO_CDECL SignalEx(float* snr, float* ber) {
  *snr = 12.3f;
  *ber = 0.0001f;
  return 1;
}

const int32_t kCapsSignalInfoAndEx = 0x2008;
const int32_t kCapsSignalExOnly = 0x8;

// Driver and helper loaded, the driver a satellite tuner with both sources of
// the misc line.
bool LoadSatelliteDriver(TestEnvironment& environment) {
  if (!LoadDriverAndHelper(environment)) return false;
  TestDriverState& driver = *environment.DriverState;
  driver.TunerType = 2;
  driver.Results[TestDriverIndex("GetCaps")] = kCapsSignalInfoAndEx;
  driver.Behaviour.SignalInfo = &FillSignalInfo;
  driver.Behaviour.GetSignalEx = &SignalEx;
  return true;
}

// Driver, helper and plug-in loaded, the satellite tuner's device open.
bool OpenSatelliteTuner(TestEnvironment& environment, HostRecord& record) {
  return LoadSatelliteDriver(environment) && CHECK(LoadPlugin(environment)) &&
         CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
}

// Both forms of the misc line, exactly as the C locale writes them.
void CheckMiscLines(TestEnvironment& environment) {
  char line[128];
  environment.DriverState->Results[TestDriverIndex("GetCaps")] = kCapsSignalInfoAndEx;
  CHECK_EQ(environment.Exports.Quorvel_GetMiscString(line), 1);
  CHECK_TEXT(line, "RF:-61dBm SNR:7.5dB BER:0.0000005");
  environment.DriverState->Results[TestDriverIndex("GetCaps")] = kCapsSignalExOnly;
  CHECK_EQ(environment.Exports.Quorvel_GetMiscString(line), 1);
  CHECK_TEXT(line, "SNR: 12.3dB BER: 0.0001000");
}

// The loader's thread-attach notifications to the plug-in, made on the
// calling thread: each TLS callback of its image, then its entry point. On
// Windows they run on the new thread before its function, and the FPU state
// they leave is the thread's; wine restores the state after them.
void NotifyThreadAttach(HMODULE plugin) {
  auto* base = reinterpret_cast<unsigned char*>(plugin);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& tls = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  int callbacks = 0;
  if (tls.VirtualAddress != 0) {
    auto* directory = reinterpret_cast<IMAGE_TLS_DIRECTORY*>(base + tls.VirtualAddress);
    auto* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(directory->AddressOfCallBacks);
    for (; *callback != nullptr; ++callback, ++callbacks) {
      GuardedCall("TLS callback", reinterpret_cast<GuardedFunction>(*callback),
                  ArgumentRemoval::ByCallee, plugin, static_cast<intptr_t>(DLL_THREAD_ATTACH),
                  nullptr);
    }
  }
  printf("  thread attach: %d TLS callbacks and the entry point\n", callbacks);
  auto* entry = reinterpret_cast<GuardedFunction>(base + nt->OptionalHeader.AddressOfEntryPoint);
  CHECK_EQ(GuardedCall("entry point", entry, ArgumentRemoval::ByCallee, plugin,
                       static_cast<intptr_t>(DLL_THREAD_ATTACH), nullptr),
           TRUE);
}

}  // namespace

// The host's control word survives the plug-in's load, its status exports
// and its thread-attach code, and a thread the host starts afterwards gets
// what threads got before the plug-in was loaded.
WINE_SCENARIO(host_control_word_left_as_the_host_set_it) {
  TestEnvironment environment;
  if (!LoadSatelliteDriver(environment)) return;
  const uint16_t threadsBefore = NewThreadsControlWord();
  const uint16_t previous = ReadControlWord();
  WriteControlWord(kHostControlWord);
  const bool loaded = CHECK(LoadPlugin(environment));
  CHECK_EQ(ReadControlWord(), kHostControlWord);
  if (!loaded) return WriteControlWord(previous);

  HostRecord record;
  char line[128];
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  CHECK_EQ(ReadControlWord(), kHostControlWord);
  environment.Exports.Quorvel_GetSignalString(line);
  CHECK_EQ(ReadControlWord(), kHostControlWord);
  environment.Exports.Quorvel_GetTunerString(line);
  CHECK_EQ(ReadControlWord(), kHostControlWord);
  CHECK_EQ(environment.Exports.Quorvel_GetMiscString(line), 1);
  CHECK_EQ(ReadControlWord(), kHostControlWord);

  CHECK_EQ(NewThreadsControlWord(), threadsBefore);
  CHECK_EQ(ReadControlWord(), kHostControlWord);
  NotifyThreadAttach(environment.Plugin);
  CHECK_EQ(ReadControlWord(), kHostControlWord);
  // The same on a thread with Windows' own control word.
  OnNewThread([&environment] {
    WriteControlWord(kWindowsControlWord);
    NotifyThreadAttach(environment.Plugin);
    CHECK_EQ(ReadControlWord(), kWindowsControlWord);
  });
  WriteControlWord(previous);
}

// On a thread the host starts, with Windows' precision, the lines read as
// everywhere else.
WINE_SCENARIO(status_lines_on_a_new_thread_with_windows_precision) {
  TestEnvironment environment;
  HostRecord record;
  if (!OpenSatelliteTuner(environment, record)) return;
  OnNewThread([&environment] {
    WriteControlWord(kWindowsControlWord);
    CheckMiscLines(environment);
    CHECK_EQ(ReadControlWord(), kWindowsControlWord);
  });
}

// msvcrt's locale is the whole process's: a host that sets one with a decimal
// comma must still get full stops in the status lines.
WINE_SCENARIO(misc_line_keeps_a_full_stop_under_a_decimal_comma_locale) {
  TestEnvironment environment;
  HostRecord record;
  if (!OpenSatelliteTuner(environment, record)) return;
  const bool comma = CHECK(setlocale(LC_ALL, "German_Germany.1252") != nullptr) &&
                     CHECK_TEXT(localeconv()->decimal_point, ",");
  if (comma) CheckMiscLines(environment);
  setlocale(LC_ALL, "C");
}
