#include "seeded_driver.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "stack_guard.h"

ProgramPosition Position;
DriverLedger Ledger;

namespace {

SplitMix64* Random = nullptr;

bool Expected(bool ok, const std::string& what) { return Expect(ok, what.c_str()); }

// --- answers ---------------------------------------------------------------

// Success most of the time, failure often, now and then an odd value.
int32_t Answer() {
  static const int32_t kOdd[] = {-1, 2, 255, 0x10000, INT32_MAX, INT32_MIN};
  const uint32_t roll = Random->Below(100);
  if (roll < 70) return 1;
  if (roll < 85) return 0;
  return Random->Pick(kOdd);
}

// The device check. Its failure shows a message box, some 2 s under wine32:
// a run has a few.
int CheckFailuresLeft = 2;
int32_t CheckAnswer() {
  if (CheckFailuresLeft > 0 && Random->Percent(8)) {
    --CheckFailuresLeft;
    return 0;
  }
  return Answer() | 1;
}

int32_t TunerTypeAnswer() {
  static const int32_t kOdd[] = {-1, 13, 255, INT32_MIN, INT32_MAX};
  return Random->Percent(85) ? static_cast<int32_t>(Random->Below(13)) : Random->Pick(kOdd);
}

int32_t DeviceIdAnswer() {
  static const int32_t kIds[] = {-1, 0, 1, 2, 3, 7, 31, 32, 100, INT32_MIN, INT32_MAX};
  return Random->Pick(kIds);
}

// From none past the plug-in's 32-entry table.
int DeviceCountAnswer() {
  if (Random->Percent(60)) return static_cast<int>(Random->Below(5));
  return static_cast<int>(Random->Below(41));
}

float FloatAnswer() {
  static const float kValues[] = {0.0f,     50.5f,    -1.0f,     3.0e9f,  -3.0e9f, 1.0e38f,
                                  INFINITY, -INFINITY, NAN,       1.0e-40f, 99.99f,  -0.0f};
  return Random->Pick(kValues);
}

int32_t IntAnswer() {
  static const int32_t kValues[] = {0, 1, 11, 50, 100, -1, 101, INT32_MAX, INT32_MIN};
  return Random->Percent(80) ? Random->Pick(kValues) : Random->Int32();
}

void FillRandom(void* record, size_t size) {
  auto* bytes = static_cast<unsigned char*>(record);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(Random->Next());
}

// --- device names ------------------------------------------------------------

// Two pages, the second inaccessible: each name is laid out so that a read
// past what the plug-in may read faults at once.
class NamePages {
 public:
  NamePages() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD previous = 0;
    if (base_ != nullptr) VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &previous);
  }
  ~NamePages() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  NamePages(const NamePages&) = delete;
  NamePages& operator=(const NamePages&) = delete;
  char* End() const { return base_ + page_; }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};

// The plug-in keeps names in a field of 260 bytes: it may read 259 bytes of
// a name that has no terminator before them, never more.
const uint32_t kNameReadLimit = 259;

// A name of `length` bytes, with or without its terminator. A terminated
// name ends at the inaccessible page; one without ends there too when it
// fills the plug-in's field, else filler follows up to the read limit.
const char* MakeName(uint32_t length, bool terminated) {
  static NamePages pages;
  const uint32_t used = length + (terminated ? 1 : 0);
  const uint32_t span = terminated ? used : std::max(used, kNameReadLimit);
  char* start = pages.End() - span;
  for (uint32_t i = 0; i < span; ++i) start[i] = static_cast<char>('A' + i % 26);
  if (terminated) start[length] = '\0';
  return start;
}

const char* NameAnswer() {
  static const uint32_t kEdges[] = {0, 1, 257, 258, 259, 260, 261, 299, 300};
  if (Random->Percent(5)) return nullptr;
  const uint32_t length = Random->Percent(40) ? Random->Pick(kEdges) : Random->Below(301);
  return MakeName(length, Random->Percent(75));
}

// --- the data callback ----------------------------------------------------------

// What the helper's ordinal 34 received last, and what it answers.
struct ReceivedBlocks {
  long Count = 0;
  intptr_t First = 0;
  intptr_t Second = 0;
  int32_t Answer = 0;
};
ReceivedBlocks Received;

int32_t __cdecl RecordBlock(intptr_t first, intptr_t second) {
  ++Received.Count;
  Received.First = first;
  Received.Second = second;
  return Received.Answer;
}

intptr_t BlockFirstAnswer() {
  static unsigned char block[188 * 4];
  switch (Random->Below(5)) {
    case 0: return 0;
    case 1: return reinterpret_cast<intptr_t>(block);
    case 2: return reinterpret_cast<intptr_t>(block + 1);
    case 3: return -1;
    default: return static_cast<intptr_t>(Random->Next());
  }
}

intptr_t BlockSecondAnswer() {
  static const intptr_t kLengths[] = {0, 1, 187, 188, 189, 188 * 7, -1, INT32_MAX, INT32_MIN};
  return Random->Percent(80) ? Random->Pick(kLengths) : static_cast<intptr_t>(Random->Next());
}

}  // namespace

bool Expect(bool ok, const char* what) {
  if (ok) return true;
  ++Position.Violations;
  if (Position.Violations <= 20) {
    char where[96];
    snprintf(where, sizeof where, "seed %llu step %ld (%s): ",
             static_cast<unsigned long long>(Position.Seed), Position.Step, Position.Action);
    CheckTrue(false, (where + std::string(what)).c_str(), __FILE__, __LINE__);
  }
  return false;
}

void DeliverBlock(const char* moment) {
  if (Ledger.Callback == nullptr || Random == nullptr) return;
  const intptr_t first = BlockFirstAnswer();
  const intptr_t second = BlockSecondAnswer();
  Received.Answer = IntAnswer();
  const long before = Received.Count;
  const size_t logged = LoggedCalls().size();
  const int32_t result = CallStreamData(Ledger.Callback, first, second);
  ++Position.Deliveries;
  const std::string when = std::string(" (") + moment + ")";
  Expected(Received.Count == before + 1 && Received.First == first && Received.Second == second,
           "a block did not reach the helper once and unchanged" + when);
  Expected(result == Received.Answer,
           "the data callback did not return the helper's answer" + when);
  Expected(LoggedCalls().size() == logged, "the data callback called the driver" + when);
}

namespace {

// --- the entry points ------------------------------------------------------------

// Every entry point not written out below: its arguments unused, a random answer.
template <typename... Arguments>
void Unused(const Arguments&...) {}
#define SEEDED_ANSWER(name, mandatory, params, args) \
  int32_t TARVIO_CDECL Answer_##name params {        \
    Unused args;                                     \
    return Answer();                                 \
  }
TARVIO_ENTRY_POINTS(SEEDED_ANSWER)
#undef SEEDED_ANSWER

int32_t TARVIO_CDECL SeededCheckForDVB() { return CheckAnswer(); }

int32_t TARVIO_CDECL SeededCheckForDVBEx(DeviceReportCallback report) {
  for (int i = DeviceCountAnswer(); i > 0; --i) {
    CallDeviceReport(report, DeviceIdAnswer(), NameAnswer());
  }
  return CheckAnswer();
}

int32_t TARVIO_CDECL SeededCheckForDVBExEx(DeviceReportWithTypeCallback report) {
  for (int i = DeviceCountAnswer(); i > 0; --i) {
    CallDeviceReportWithType(report, DeviceIdAnswer(), NameAnswer(), TunerTypeAnswer());
  }
  return CheckAnswer();
}

int32_t OpenDevice() {
  const int32_t handle = Answer();
  if (handle != 0) {
    Expect(Ledger.OpenDevices == 0, "a device was started while another one was open");
    ++Ledger.OpenDevices;
  }
  return handle;
}

int32_t TARVIO_CDECL SeededStartDVB() { return OpenDevice(); }
int32_t TARVIO_CDECL SeededStartDVBEx(int32_t) { return OpenDevice(); }

int32_t TARVIO_CDECL SeededStopDVB() {
  // A driver may still flush a block while it stops.
  if (Random->Percent(5)) DeliverBlock("inside StopDVB");
  if (Ledger.OpenDevices > 0) {
    --Ledger.OpenDevices;
  } else {
    ++Ledger.StrayStops;
  }
  return Answer();
}

// A handle no registered filter has.
int32_t NewFilterHandle() {
  static const int32_t kHandles[] = {0, -1, 1, 7, 99, INT32_MAX};
  int32_t handle = Random->Pick(kHandles);
  while (std::find(Ledger.Filters.begin(), Ledger.Filters.end(), handle) != Ledger.Filters.end()) {
    handle = Random->Int32();
  }
  return handle;
}

int32_t TARVIO_CDECL SeededSetFilter(int32_t, StreamDataCallbackType callback, int32_t, int32_t,
                                     int32_t* filterHandle) {
  Ledger.Callback = callback;
  // Delivery may begin before SetFilter has returned.
  if (Random->Percent(10)) DeliverBlock("inside SetFilter");
  const int32_t answer = Answer();
  if (answer != 0) {
    *filterHandle = NewFilterHandle();
    Ledger.Filters.push_back(*filterHandle);
  } else if (Random->Percent(50)) {
    *filterHandle = Random->Int32();  // a failed call that wrote anyway
  }
  return answer;
}

int32_t TARVIO_CDECL SeededDelFilter(int32_t filterHandle) {
  if (Random->Percent(10)) DeliverBlock("inside DelFilter, before the removal");
  auto found = std::find(Ledger.Filters.begin(), Ledger.Filters.end(), filterHandle);
  if (found != Ledger.Filters.end()) {
    Ledger.Filters.erase(found);
  } else {
    ++Ledger.StrayDelFilters;
  }
  if (Random->Percent(10)) DeliverBlock("inside DelFilter, after the removal");
  return Answer();
}

int32_t TARVIO_CDECL SeededGetTunerType(int32_t* tunerType) {
  *tunerType = TunerTypeAnswer();
  return Answer();
}

int32_t TARVIO_CDECL SeededGetCaps() { return Random->Percent(50) ? -1 : Random->Int32(); }

int32_t TARVIO_CDECL SeededSendDiseqCmd(intptr_t first, intptr_t second) {
  Ledger.DiseqcCalled = true;
  Ledger.DiseqcFirst = first;
  Ledger.DiseqcSecond = second;
  return Answer();
}

// The records lent by the plug-in: 16 bytes for Statistic, 140 for the
// signal-information records, filled to the last byte.
int32_t TARVIO_CDECL SeededStatistic(void* record) {
  FillRandom(record, 16);
  return Answer();
}

int32_t TARVIO_CDECL SeededSignalInfo(void* record) {
  FillRandom(record, 140);
  return Answer();
}

int32_t TARVIO_CDECL SeededGetSignal(int32_t* strength, int32_t* quality) {
  *strength = IntAnswer();
  *quality = IntAnswer();
  return Answer();
}

int32_t TARVIO_CDECL SeededGetSignalStrength(float* strength, int32_t* quality) {
  *strength = FloatAnswer();
  *quality = IntAnswer();
  return Answer();
}

int32_t TARVIO_CDECL SeededGetSignalEx(float* snr, float* ber) {
  *snr = FloatAnswer();
  *ber = FloatAnswer();
  return Answer();
}

// Every entry point answers from the seed alone ...
void InstallPlainAnswers(DriverFunctions& behaviour) {
#define SEEDED_INSTALL(name, mandatory, params, args) behaviour.name = &Answer_##name;
  TARVIO_ENTRY_POINTS(SEEDED_INSTALL)
#undef SEEDED_INSTALL
}

}  // namespace

// ... but those whose answers carry devices, records, filters or the lock.
void InstallSeededDriver(TestEnvironment& environment, SplitMix64* random) {
  Random = random;
  DriverFunctions& behaviour = environment.DriverState->Behaviour;
  InstallPlainAnswers(behaviour);
  behaviour.CheckForDVB = &SeededCheckForDVB;
  behaviour.CheckForDVBEx = &SeededCheckForDVBEx;
  behaviour.CheckForDVBExEx = &SeededCheckForDVBExEx;
  behaviour.StartDVB = &SeededStartDVB;
  behaviour.StartDVBEx = &SeededStartDVBEx;
  behaviour.StopDVB = &SeededStopDVB;
  behaviour.SetFilter = &SeededSetFilter;
  behaviour.DelFilter = &SeededDelFilter;
  behaviour.GetTunerType = &SeededGetTunerType;
  behaviour.GetCaps = &SeededGetCaps;
  behaviour.SendDiseqCmd = &SeededSendDiseqCmd;
  behaviour.Statistic = &SeededStatistic;
  behaviour.SignalInfo = &SeededSignalInfo;
  behaviour.SignalInfo2 = &SeededSignalInfo;
  behaviour.GetSignal = &SeededGetSignal;
  behaviour.GetSignalStrength = &SeededGetSignalStrength;
  behaviour.GetSignalEx = &SeededGetSignalEx;
  environment.HelperState->OnBlock = &RecordBlock;
}
