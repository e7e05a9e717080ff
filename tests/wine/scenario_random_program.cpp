// A seeded random program against the real DLL: a host that calls the 18
// exports in any order with any arguments, and a driver (seeded_driver.cpp)
// whose every answer, device list and stray data block comes from the same
// seed. After every step the invariants a host relies on are checked: the
// driver's calls balance, the host's buffers and record are written only
// where documented, texts are terminated, every block reaches the helper
// once and unchanged.
//
// The seed is printed first ("seed N"). By default it is fixed, so that a
// run's verdict never changes from one CI run to the next; another seed (and
// another step count) comes from RANDOM_PROGRAM_SEED and RANDOM_PROGRAM_STEPS,
// which also replay a reported failure.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "seeded_driver.h"

namespace {

const uint64_t kDefaultSeed = 20261218;
const long kDefaultSteps = 10000;

uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
  const char* text = getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return strtoull(text, nullptr, 10);
}

// --- guarded buffers -----------------------------------------------------------

const size_t kGuardBytes = 32;

// A buffer of a documented size and guard bytes after it. The whole of it is
// filled with a non-zero byte, so that a missing terminator shows too.
class GuardedText {
 public:
  GuardedText(size_t size, SplitMix64& random)
      : size_(size), fill_(static_cast<char>(0x80 | random.Below(0x80))),
        bytes_(size + kGuardBytes, fill_) {}
  char* Data() { return bytes_.data(); }
  bool GuardsIntact() const {
    for (size_t i = size_; i < bytes_.size(); ++i) {
      if (bytes_[i] != fill_) return false;
    }
    return true;
  }
  bool Terminated() const { return memchr(bytes_.data(), 0, size_) != nullptr; }

 private:
  size_t size_;
  char fill_;
  std::vector<char> bytes_;
};

// An int32 the plug-in may write, between two guard words.
struct GuardedInt {
  enum : int32_t { kGuard = 0x5EA1ED00 };
  int32_t Words[3] = {kGuard, kGuard, kGuard};
  int32_t* Value() { return &Words[1]; }
  bool GuardsIntact() const { return Words[0] == kGuard && Words[2] == kGuard; }
};

// Checks a text buffer after an export: guards intact, text terminated.
void CheckText(const GuardedText& text, const char* what) {
  Expect(text.GuardsIntact(), (std::string("written past its size: ") + what).c_str());
  Expect(text.Terminated(), (std::string("not terminated within its size: ") + what).c_str());
}

// --- the host's record ------------------------------------------------------------

// Every byte of the record the plug-in has no field in, and the host's tail.
struct ByteRange {
  size_t First;
  size_t End;
};
const ByteRange kHostAreas[] = {
    {offsetof(SourceContext, HostArea1), offsetof(SourceContext, StopMark)},
    {offsetof(SourceContext, HostArea2), offsetof(SourceContext, HostLock)},
    {offsetof(SourceContext, HostArea3), offsetof(SourceContext, StoppedFlag)},
    {offsetof(SourceContext, HostArea4), offsetof(SourceContext, SilentMode)},
    {offsetof(SourceContext, HostArea5), offsetof(SourceContext, StartMark)},
    {offsetof(SourceContext, HostWindow), sizeof(SourceContext) + 4096},  // HostRecord's size
};

// --- real windows ------------------------------------------------------------------

const char kChooserCaption[] = "Select active device";

// Counted by the watcher's thread; the chooser's command is set by the
// program before each call, so that the run stays the seed's.
volatile LONG MessageBoxes;
volatile LONG Choosers;
volatile LONG ChooserCommand = IDOK;

void AnswerWindow(HWND window) {
  char caption[64];
  GetWindowTextA(window, caption, sizeof caption);
  if (strcmp(caption, kChooserCaption) == 0) {
    InterlockedIncrement(&Choosers);
    const LONG command = InterlockedCompareExchange(&ChooserCommand, 0, 0);
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, command)));
    return;
  }
  ReadAndCloseMessageBox(window);
  InterlockedIncrement(&MessageBoxes);
}

// The host's window the chooser opens over, with control 1256 that receives
// the chosen id. Not visible: the watcher looks only at visible windows.
struct HostWindow {
  HostWindow() {
    window = CreateWindowExA(0, "#32770", "Host", WS_OVERLAPPEDWINDOW, 10, 10, 400, 200, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    (void)CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(1256)),
                          GetModuleHandleA(nullptr), nullptr);
  }
  ~HostWindow() { DestroyWindow(window); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND window;
};


// --- the program ----------------------------------------------------------------

// A real window (message box, chooser) costs some 2 s under wine32: the
// host's moves that show one are counted down, so a run shows a few.
struct WindowBudget {
  int LoudRecords = 2;         // a record with SilentMode 0, for the next kLoudSteps steps
  int LoudParses = 2;          // a command line parsed with quiet 0
  int Choosers = 2;            // Quorvel_DisplayMultipleDevices
  int SessionsBeforeInit = 1;  // a reload after which Quorvel_Init need not come first
};
const int kLoudSteps = 3;

struct Program {
  SplitMix64 Random;
  WindowBudget Budget;
  int LoudStepsLeft = 0;
  bool Trace = false;  // RANDOM_PROGRAM_TRACE=1: one line per step, to follow a replay
  TestEnvironment Environment;
  HostRecord Record;
  std::vector<unsigned char> RecordImage;  // the record as the host last set it
  HostWindow Host;
  long Sessions = 0;
  long UnloadsWithHostLeftovers = 0;  // the host skipped Quorvel_Stop/DeInit before unloading
  const PluginExports& Exports() const { return Environment.Exports; }
  unsigned char* RecordBytes() { return reinterpret_cast<unsigned char*>(Record.context); }
};

void TakeRecordImage(Program& program) {
  const unsigned char* bytes = program.RecordBytes();
  program.RecordImage.assign(bytes, bytes + sizeof(SourceContext) + 4096);
}

void CheckRecord(Program& program) {
  const unsigned char* bytes = program.RecordBytes();
  for (const ByteRange& area : kHostAreas) {
    if (memcmp(bytes + area.First, program.RecordImage.data() + area.First,
               area.End - area.First) != 0) {
      Expect(false, "the plug-in wrote into the host's part of its record");
    }
  }
  // The host's lock is free between two calls: nobody holds or waits for it.
  const CRITICAL_SECTION& lock = program.Record->HostLock;
  Expect(lock.LockCount == -1 && lock.RecursionCount == 0 && lock.OwningThread == nullptr,
         "the host's lock is held after an export returned");
}

// Takes one from a budget with the given chance, if any is left.
bool Spend(int& budget, SplitMix64& random, uint32_t percent) {
  if (budget <= 0 || !random.Percent(percent)) return false;
  --budget;
  return true;
}

intptr_t AnyValue(SplitMix64& random) {
  static const intptr_t kValues[] = {0, 1, -1, 2, 0x7FFFFFFF, 0x10000};
  return random.Percent(70) ? random.Pick(kValues) : static_cast<intptr_t>(random.Next());
}

int32_t AnyField(SplitMix64& random) {
  static const int32_t kValues[] = {0,     1,      2,     3,    4,     5,         6,        7,
                                    -1,    11778,  474000, 27500, 9750, 10600, INT32_MAX,
                                    INT32_MIN};
  return random.Percent(85) ? random.Pick(kValues) : random.Int32();
}

// A command line: numbers, signs, blanks and junk, sometimes very long.
std::string CommandLineText(SplitMix64& random) {
  static const char* const kTokens[] = {
      "0", "022", "1", "-1", "+7", "11778", "27500", "9750", "4294967296",
      "99999999999999999999", "x", "-", "+", "\t", "\n", "  ", "3 ", "1e5"};
  std::string text;
  const uint32_t tokens = random.Below(random.Percent(10) ? 60 : 12);
  for (uint32_t i = 0; i < tokens; ++i) {
    text += random.Pick(kTokens);
    if (random.Percent(70)) text += ' ';
  }
  return text;
}

// --- one step per export, from the list of exports ----------------------------

void StepInit(Program& program) {
  const int32_t result = program.Exports().Quorvel_Init(program.Record.context);
  Expect((result != 0) == (Ledger.OpenDevices == 1),
         "Quorvel_Init's result does not tell whether a device is open");
}

// cppcheck-suppress constParameterCallback ; the signature of every step
void StepDeInit(Program& program) {
  program.Exports().Quorvel_DeInit();
  Expect(Ledger.OpenDevices == 0, "a device is left open after Quorvel_DeInit");
  Expect(Ledger.Filters.empty(), "a filter is left registered after Quorvel_DeInit");
}

// cppcheck-suppress constParameterCallback ; the signature of every step
void StepStart(Program& program) {
  const int32_t result = program.Exports().Quorvel_Start();
  Expect(Ledger.Filters.size() <= 1, "more than one filter registered");
  Expect((result != 0) == (Ledger.Filters.size() == 1),
         "Quorvel_Start's result does not tell whether a filter is registered");
}

// cppcheck-suppress constParameterCallback ; the signature of every step
void StepStop(Program& program) {
  program.Exports().Quorvel_Stop();
  Expect(Ledger.Filters.empty(), "a filter is left registered after Quorvel_Stop");
}

// cppcheck-suppress constParameterCallback ; the signature of every step
void StepTune(Program& program) { program.Exports().Quorvel_Tune(); }

void StepGetDescription(Program& program) {
  SplitMix64& random = program.Random;
  GuardedText description(266, random);
  GuardedText usage(144, random);
  GuardedInt zero;
  GuardedInt blockSize;
  GuardedInt flags;
  const bool given[5] = {random.Percent(85), random.Percent(85), random.Percent(85),
                         random.Percent(85), random.Percent(85)};
  const int32_t result = program.Exports().Quorvel_GetDescription(
      given[0] ? description.Data() : nullptr, given[1] ? usage.Data() : nullptr,
      given[2] ? zero.Value() : nullptr, given[3] ? blockSize.Value() : nullptr,
      given[4] ? flags.Value() : nullptr);
  Expect(result == 1, "Quorvel_GetDescription did not answer 1");
  if (given[0]) CheckText(description, "the description (266 bytes)");
  if (given[1]) CheckText(usage, "the usage line (144 bytes)");
  Expect(zero.GuardsIntact() && blockSize.GuardsIntact() && flags.GuardsIntact(),
         "Quorvel_GetDescription wrote beside an integer");
  if (given[2]) Expect(*zero.Value() == 0, "the zero of Quorvel_GetDescription is not 0");
  if (given[3]) Expect(*blockSize.Value() == 8192, "the block size is not 8192");
}

void StepParseCommandLine(Program& program) {
  SplitMix64& random = program.Random;
  static const int32_t kQuiet[] = {1, 1, 1, 1, 1, 1, 1, 1, 2, -1};
  const std::string line = CommandLineText(random);
  GuardedText text(line.size() + 1, random);
  memcpy(text.Data(), line.c_str(), line.size() + 1);
  char* prepared = program.Environment.HelperState->PreparedArguments;
  const std::string rewrite = random.Percent(30) ? CommandLineText(random).substr(0, 255) : "";
  memcpy(prepared, rewrite.c_str(), rewrite.size() + 1);
  SourceContext* context = random.Percent(90) ? program.Record.context : nullptr;
  const bool withText = random.Percent(90);
  const int32_t quiet = Spend(program.Budget.LoudParses, random, 5) ? 0 : random.Pick(kQuiet);
  const int32_t result = program.Exports().Quorvel_ParseCommandLine(
      context, withText ? text.Data() : nullptr, quiet);
  if (context == nullptr || !withText) {
    Expect(result == 0, "Quorvel_ParseCommandLine accepted a null record or text");
  }
  CheckText(text, "the command line");
}

// The exports of one opaque value: any value at all.
void CallWithAnyValue(Program& program, int32_t(TARVIO_CDECL* call)(intptr_t)) {
  call(AnyValue(program.Random));
}
void StepTuneDialog(Program& p) { CallWithAnyValue(p, p.Exports().Quorvel_TuneDialog); }
void StepPIDManagement(Program& p) { CallWithAnyValue(p, p.Exports().Quorvel_PIDManagement); }
void StepIsPIDActive(Program& p) { CallWithAnyValue(p, p.Exports().Quorvel_IsPIDActive); }
void StepSetChannel(Program& p) { CallWithAnyValue(p, p.Exports().Quorvel_SetChannel); }
void StepGetSyncLossCount(Program& p) { CallWithAnyValue(p, p.Exports().Quorvel_GetSyncLossCount); }
void StepGetRetuneCount(Program& p) { CallWithAnyValue(p, p.Exports().Quorvel_GetRetuneCount); }

// The three status lines: 128 bytes, or no buffer at all.
void StatusLine(Program& program, int32_t(TARVIO_CDECL* line)(char*), const char* what) {
  GuardedText out(128, program.Random);
  if (program.Random.Percent(10)) {
    line(nullptr);
    return;
  }
  line(out.Data());
  CheckText(out, what);
}
void StepGetSignalString(Program& program) {
  StatusLine(program, program.Exports().Quorvel_GetSignalString, "the signal line (128 bytes)");
}
void StepGetTunerString(Program& program) {
  StatusLine(program, program.Exports().Quorvel_GetTunerString, "the tuner line (128 bytes)");
}
void StepGetMiscString(Program& program) {
  StatusLine(program, program.Exports().Quorvel_GetMiscString, "the misc line (128 bytes)");
}

// DiSEqC bytes and lengths reach SendDiseqCmd as they are, if at all.
void StepSendDiSEqC(Program& program) {
  SplitMix64& random = program.Random;
  static const intptr_t kOddLengths[] = {0, -1, 255, 1 << 30, INT32_MIN};
  unsigned char bytes[16];
  const uint32_t length = random.Below(sizeof bytes + 1);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random.Next());
  const intptr_t first = random.Percent(10) ? 0 : reinterpret_cast<intptr_t>(bytes);
  const intptr_t second = random.Percent(80) ? length : random.Pick(kOddLengths);
  Ledger.DiseqcCalled = false;
  program.Exports().Quorvel_SendDiSEqC(first, second);
  if (Ledger.DiseqcCalled) {
    Expect(Ledger.DiseqcFirst == first && Ledger.DiseqcSecond == second,
           "the DiSEqC command reached the driver changed");
  }
}

// The chooser is a real modal dialog: the watcher ends it with "ОК" or
// "Отмена", chosen here from the seed.
void StepDisplayMultipleDevices(Program& program) {
  SplitMix64& random = program.Random;
  static const int32_t kIds[] = {-1, 0, 1, 2, 3, 7, 100, INT32_MIN};
  if (!Spend(program.Budget.Choosers, random, 100)) return;
  InterlockedExchange(&ChooserCommand, random.Percent(50) ? IDOK : IDCANCEL);
  HWND owner = random.Percent(70) ? program.Host.window : nullptr;
  program.Exports().Quorvel_DisplayMultipleDevices(owner, random.Pick(kIds));
}

typedef void (*ProgramStep)(Program& program);
struct StepRow {
  const char* Name;
  ProgramStep Run;
  uint32_t Weight;  // its share of the steps
};
// The chooser's budget runs out soon: its step is rare, so that it comes
// at any point of a run.
uint32_t WeightOf(const char* name) {
  return strcmp(name, "Quorvel_DisplayMultipleDevices") == 0 ? 1 : 10;
}
#define EXPORT_STEP(ordinal, name, params, args) \
  {"Quorvel_" #name, &Step##name, WeightOf("Quorvel_" #name)},
const StepRow kExportSteps[] = {QUORVEL_EXPORTS(EXPORT_STEP)};
#undef EXPORT_STEP


// --- the host's other moves ------------------------------------------------------

// The host changes its record: the device, the tuning, whether it is silent
// (rarely not: every refusal then shows a message box).
void StepHostRecord(Program& program) {
  SplitMix64& random = program.Random;
  SourceContext& record = *program.Record.context;
  static const int32_t kIds[] = {-1, 0, 1, 2, 3, 7, 31, 32, 100, INT32_MIN, INT32_MAX};
  record.DeviceId = random.Pick(kIds);
  const bool loud = Spend(program.Budget.LoudRecords, random, 5);
  record.SilentMode = loud ? 0 : 1;
  program.LoudStepsLeft = loud ? kLoudSteps : 0;
  // cppcheck-suppress constVariable ; each field is written through it
  int32_t* const tuning[] = {&record.Inversion,  &record.Frequency,    &record.Polarization,
                             &record.SymbolRate, &record.LnbFrequency, &record.Tone22k,
                             &record.DiseqcInput, &record.Bandwidth,   &record.Modulation,
                             &record.CodeRate,   &record.QamMode,      &record.StreamId};
  for (int32_t* field : tuning) *field = AnyField(random);
  SetHostWindow(&record, random.Percent(50) ? program.Host.window : nullptr);
  TakeRecordImage(program);
}

void StepDeliver(Program&) { DeliverBlock("from the host's thread"); }

bool LoadSession(Program& program) {
  ++program.Sessions;
  ClearLoggedCalls();
  return Expect(LoadPlugin(program.Environment), "the plug-in did not load");
}

// The plug-in is released: nothing of the driver may be called on the way,
// and its callback is gone with it. The driver forgets what the host left
// open, as a real driver does when the plug-in's release unloads it.
void UnloadSession(Program& program) {
  ClearLoggedCalls();
  FreeLibrary(program.Environment.Plugin);
  program.Environment.Plugin = nullptr;
  Expect(LoggedCalls().empty(), "the driver was called while the plug-in was unloaded");
  if (Ledger.OpenDevices != 0 || !Ledger.Filters.empty()) ++program.UnloadsWithHostLeftovers;
  Ledger.OpenDevices = 0;
  Ledger.Filters.clear();
  Ledger.Callback = nullptr;
}

// A host that unloads the plug-in and loads it again, mostly after
// Quorvel_DeInit.
void StepReload(Program& program) {
  if (program.Random.Percent(90)) StepDeInit(program);
  UnloadSession(program);
  if (!LoadSession(program)) return;
  if (!Spend(program.Budget.SessionsBeforeInit, program.Random, 20)) StepInit(program);
}

const StepRow kHostSteps[] = {
    {"a block from the driver", &StepDeliver, 30},
    {"the host changes its record", &StepHostRecord, 10},
    {"the host unloads and loads the plug-in", &StepReload, 1},
};

// Runs the row of a table that `roll` falls on; otherwise lowers the roll by
// the table's weight and returns false.
template <size_t N>
bool RunRowOf(const StepRow (&rows)[N], uint32_t& roll, Program& program) {
  for (const StepRow& row : rows) {
    if (roll < row.Weight) {
      Position.Action = row.Name;
      row.Run(program);
      return true;
    }
    roll -= row.Weight;
  }
  return false;
}

void RunStep(Program& program) {
  uint32_t total = 0;
  for (const StepRow& row : kExportSteps) total += row.Weight;
  for (const StepRow& row : kHostSteps) total += row.Weight;
  uint32_t roll = program.Random.Below(total);
  if (!RunRowOf(kExportSteps, roll, program)) RunRowOf(kHostSteps, roll, program);
}

// A silent host whose record's own bytes must stay as they are.
void PrepareRecord(Program& program) {
  program.Record->SilentMode = 1;
  // The host's part of the record holds its own bytes, which must stay. Their
  // count differs between the builds: they come from a generator of their own,
  // so that both builds run the same program.
  SplitMix64 fill{Position.Seed ^ 0x486F7374ull};
  for (const ByteRange& area : kHostAreas) {
    for (size_t i = area.First; i < area.End; ++i) {
      program.RecordBytes()[i] = static_cast<unsigned char>(fill.Next());
    }
  }
  SetHostWindow(program.Record.context, nullptr);
  TakeRecordImage(program);
}

// A crash ends the run at once with its seed and step, instead of in the
// system's debugger.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  printf("  seed %llu step %ld (%s): crashed with exception 0x%08lx at %p\n",
         static_cast<unsigned long long>(Position.Seed), Position.Step, Position.Action,
         static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
         exception->ExceptionRecord->ExceptionAddress);
  fflush(stdout);
  ExitProcess(3);
}

void PrintSummary(const Program& program, long steps) {
  printf("  %ld steps, %ld sessions, %ld blocks delivered, %ld message boxes, %ld choosers\n",
         steps, program.Sessions, Position.Deliveries, static_cast<long>(MessageBoxes),
         static_cast<long>(Choosers));
  printf("  tolerated: %ld StopDVB with no device open, %ld DelFilter of no registered filter, "
         "%ld unloads after a host that skipped Quorvel_Stop or Quorvel_DeInit\n",
         Ledger.StrayStops, Ledger.StrayDelFilters, program.UnloadsWithHostLeftovers);
  if (Position.Violations > 0) printf("  %ld broken invariants\n", Position.Violations);
}

}  // namespace

WINE_SCENARIO(seeded_random_program) {
  Position.Seed = EnvironmentNumber("RANDOM_PROGRAM_SEED", kDefaultSeed);
  const long steps = static_cast<long>(EnvironmentNumber("RANDOM_PROGRAM_STEPS", kDefaultSteps));
  printf("seed %llu\n", static_cast<unsigned long long>(Position.Seed));
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(&ReportCrash);
  Program program;
  program.Random.State = Position.Seed;
  program.Trace = EnvironmentNumber("RANDOM_PROGRAM_TRACE", 0) != 0;
  if (!LoadDriverAndHelper(program.Environment)) return;
  InstallSeededDriver(program.Environment, &program.Random);
  PrepareRecord(program);
  WindowWatcher watcher(&AnswerWindow);
  if (!LoadSession(program)) return;
  for (Position.Step = 1; Position.Step <= steps; ++Position.Step) {
    ClearLoggedCalls();
    RunStep(program);
    if (program.Trace) printf("  step %ld: %s\n", Position.Step, Position.Action);
    CheckRecord(program);
    // A loud record turns silent again after a few steps.
    if (program.LoudStepsLeft > 0 && --program.LoudStepsLeft == 0) program.Record->SilentMode = 1;
  }
  Position.Action = "the end: Quorvel_DeInit and unload";
  StepDeInit(program);
  UnloadSession(program);
  watcher.Stop();
  PrintSummary(program, steps);
}
