// Capture and status lines through the real DLL: a burst of blocks from the
// driver's own thread into helper ordinal 34, the host lock at stop, and the
// lines built from the driver's records.
#include <math.h>
#include <string.h>

#include "harness.h"
#include "stack_guard.h"

namespace {

bool LoadAll(TestEnvironment& environment) {
  return LoadDriverAndHelper(environment) && CHECK(LoadPlugin(environment));
}

// Reads a field that another thread writes.
int32_t Read(const int32_t& field) { return *static_cast<const volatile int32_t*>(&field); }

// ---- a driver delivering a burst ------------------------------------------

const LONG kBurst = 60000;
const int32_t kBurstHandle = 99;
const int32_t kDeliverResult = -5;

// Block i of the burst: both values use the full width of intptr_t.
intptr_t BlockFirst(LONG i) {
  return static_cast<intptr_t>(static_cast<uintptr_t>(i) *
                               static_cast<uintptr_t>(0x9E3779B97F4A7C15ull));
}
intptr_t BlockSecond(LONG i) { return ~BlockFirst(i); }

struct Delivery {
  StreamDataCallbackType Callback;
  HANDLE Thread;
  DWORD ThreadId;
  volatile LONG WrongResults;
};
Delivery BurstDelivery;

DWORD WINAPI DeliverBurst(void*) {
  for (LONG i = 0; i < kBurst; ++i) {
    if (CallStreamData(BurstDelivery.Callback, BlockFirst(i), BlockSecond(i)) != kDeliverResult) {
      InterlockedIncrement(&BurstDelivery.WrongResults);
    }
  }
  return 0;
}

// SetFilter starts the driver's delivery thread; DelFilter returns once it has
// ended, as a driver's filter removal waits for its delivery.
int32_t TARVIO_CDECL BurstSetFilter(int32_t, StreamDataCallbackType callback, int32_t, int32_t,
                                    int32_t* handle) {
  BurstDelivery.Callback = callback;
  *handle = kBurstHandle;
  BurstDelivery.Thread =
      CreateThread(nullptr, 0, DeliverBurst, nullptr, 0, &BurstDelivery.ThreadId);
  return BurstDelivery.Thread != nullptr ? 1 : 0;
}

int32_t TARVIO_CDECL BurstDelFilter(int32_t handle) {
  if (BurstDelivery.Thread != nullptr) {
    WaitForSingleObject(BurstDelivery.Thread, INFINITE);
    CloseHandle(BurstDelivery.Thread);
    BurstDelivery.Thread = nullptr;
  }
  return handle == kBurstHandle ? 1 : 0;
}

// A lock nobody holds or waits for (the old NT counting that wine keeps).
void CheckLockFree(CRITICAL_SECTION& lock) {
  CHECK_EQ(lock.LockCount, -1);
  CHECK_EQ(lock.RecursionCount, 0);
  CHECK(lock.OwningThread == nullptr);
}

}  // namespace

WINE_SCENARIO(capture_burst_reaches_helper_whole_and_in_order) {
  TestEnvironment environment;
  if (!LoadDriverAndHelper(environment)) return;
  environment.DriverState->Behaviour.SetFilter = &BurstSetFilter;
  environment.DriverState->Behaviour.DelFilter = &BurstDelFilter;
  environment.DriverState->Results[TestDriverIndex("Statistic")] = 0;
  environment.HelperState->DeliverResult = kDeliverResult;
  if (!CHECK(LoadPlugin(environment))) return;
  HostRecord record;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  record->StartMark = 5;
  record->CaptureFlag = 5;
  record->StoppedFlag = 5;
  ClearLoggedCalls();

  CHECK_EQ(environment.Exports.Quorvel_Start(), 1);
  CHECK_LIST(LoggedCalls(), (std::vector<std::string>{"SetFilter(8192, ptr, 2, 1, ptr)"}));
  CHECK_EQ(record->StartMark, 0);
  CHECK_EQ(record->CaptureFlag, 0);
  CHECK_EQ(record->StoppedFlag, 5);
  // The host polls its lines while the blocks flow.
  char line[128];
  for (int i = 0; i < 100; ++i) {
    CHECK_EQ(environment.Exports.Quorvel_GetSignalString(line), 1);
    CHECK_EQ(environment.Exports.Quorvel_GetTunerString(line), 1);
    environment.Exports.Quorvel_GetMiscString(line);
  }
  ClearLoggedCalls();
  CHECK_EQ(environment.Exports.Quorvel_Stop(), 1);
  CHECK_LIST(LoggedCalls(), (std::vector<std::string>{"DelFilter(99)"}));

  CHECK(BurstDelivery.ThreadId != GetCurrentThreadId());
  CHECK_EQ(environment.HelperState->BlockCount, kBurst);
  LONG wrong = 0;
  for (LONG i = 0; i < kBurst; ++i) {
    if (environment.HelperState->BlockFirst[i] != BlockFirst(i) ||
        environment.HelperState->BlockSecond[i] != BlockSecond(i)) {
      ++wrong;
    }
  }
  CHECK_EQ(wrong, 0);
  CHECK_EQ(BurstDelivery.WrongResults, 0);
  CHECK_EQ(record->StoppedFlag, 1);
  CHECK_EQ(record->CaptureFlag, 0);
  CHECK_EQ(record->StopMark, -1000);
  CheckLockFree(record->HostLock);
}

namespace {

struct LockHolder {
  CRITICAL_SECTION* Lock;
  HANDLE Held;
  HANDLE Release;
};

DWORD WINAPI HoldLock(void* parameter) {
  LockHolder* holder = static_cast<LockHolder*>(parameter);
  EnterCriticalSection(holder->Lock);
  SetEvent(holder->Held);
  WaitForSingleObject(holder->Release, INFINITE);
  LeaveCriticalSection(holder->Lock);
  return 0;
}

struct StopCall {
  decltype(&Quorvel_Stop) Stop;
  volatile LONG Result;
};

DWORD WINAPI CallStop(void* parameter) {
  StopCall* call = static_cast<StopCall*>(parameter);
  call->Result = call->Stop();
  return 0;
}

}  // namespace

// While another thread of the host holds HostLock, Stop removes the filter and
// writes both flags, then waits for the lock before StopMark; afterwards the
// lock is free again: entered once and left once.
WINE_SCENARIO(stop_writes_stop_mark_under_the_host_lock) {
  TestEnvironment environment;
  if (!LoadAll(environment)) return;
  HostRecord record;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  CHECK_EQ(environment.Exports.Quorvel_Start(), 1);
  record->StopMark = 5;
  ClearLoggedCalls();

  LockHolder holder = {&record->HostLock, CreateEventA(nullptr, TRUE, FALSE, nullptr),
                       CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE holderThread = CreateThread(nullptr, 0, HoldLock, &holder, 0, nullptr);
  WaitForSingleObject(holder.Held, INFINITE);
  StopCall call = {environment.Exports.Quorvel_Stop, -7};
  HANDLE stopThread = CreateThread(nullptr, 0, CallStop, &call, 0, nullptr);
  // Until Stop queues on the lock (a waiter raises LockCount above 0).
  for (int i = 0; i < 20000 && *static_cast<volatile LONG*>(&record->HostLock.LockCount) < 1; ++i) {
    Sleep(1);
  }
  CHECK_EQ(record->HostLock.LockCount, 1);
  CHECK_LIST(LoggedCalls(), (std::vector<std::string>{"DelFilter(7)"}));
  CHECK_EQ(Read(record->StoppedFlag), 1);
  CHECK_EQ(Read(record->CaptureFlag), 0);
  CHECK_EQ(Read(record->StopMark), 5);
  CHECK_EQ(call.Result, -7);

  SetEvent(holder.Release);
  WaitForSingleObject(stopThread, INFINITE);
  WaitForSingleObject(holderThread, INFINITE);
  CHECK_EQ(call.Result, 1);
  CHECK_EQ(record->StopMark, -1000);
  CheckLockFree(record->HostLock);
  CHECK(TryEnterCriticalSection(&record->HostLock));
  LeaveCriticalSection(&record->HostLock);
  CloseHandle(stopThread);
  CloseHandle(holderThread);
  CloseHandle(holder.Held);
  CloseHandle(holder.Release);
}

// Without Quorvel_Init there is no host record: the driver is still asked and
// nothing is written.
WINE_SCENARIO(start_and_stop_before_init_call_the_driver_only) {
  TestEnvironment environment;
  if (!LoadAll(environment)) return;
  CHECK_EQ(environment.Exports.Quorvel_Start(), 1);
  CHECK_EQ(environment.Exports.Quorvel_Stop(), 1);
  CHECK_LIST(LoggedCalls(), (std::vector<std::string>{"SetFilter(8192, ptr, 2, 1, ptr)",
                                                      "DelFilter(7)"}));
}

WINE_SCENARIO(second_start_removes_the_earlier_filter) {
  TestEnvironment environment;
  if (!LoadAll(environment)) return;
  HostRecord record;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  ClearLoggedCalls();
  CHECK_EQ(environment.Exports.Quorvel_Start(), 1);
  environment.DriverState->FilterHandle = 8;
  CHECK_EQ(environment.Exports.Quorvel_Start(), 1);
  CHECK_EQ(environment.Exports.Quorvel_Stop(), 1);
  CHECK_LIST(LoggedCalls(),
             (std::vector<std::string>{"SetFilter(8192, ptr, 2, 1, ptr)", "DelFilter(7)",
                                       "SetFilter(8192, ptr, 2, 1, ptr)", "DelFilter(8)"}));
}

namespace {

int32_t TARVIO_CDECL FillSignalInfo2(void* buffer) {
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  memset(bytes, 0xA5, 140);
  const int32_t rfLevel = -52;
  const double snr = 11.4;
  const double ber = 0.0000021;
  memcpy(bytes + 108, &rfLevel, sizeof rfLevel);
  memcpy(bytes + 112, &snr, sizeof snr);
  memcpy(bytes + 120, &ber, sizeof ber);
  return 3;
}

int32_t TARVIO_CDECL SignalExNotFinite(float* snr, float* ber) {
  *snr = INFINITY;
  *ber = NAN;
  return 1;
}

int32_t TARVIO_CDECL SignalFifty(int32_t* strength, int32_t* quality) {
  *strength = 50;
  *quality = 11;
  return 1;
}

}  // namespace

WINE_SCENARIO(status_lines_from_the_drivers_values) {
  TestEnvironment environment;
  if (!LoadDriverAndHelper(environment)) return;
  TestDriverState& driver = *environment.DriverState;
  driver.Results[TestDriverIndex("Statistic")] = 0;
  driver.Behaviour.GetSignal = &SignalFifty;
  driver.Results[TestDriverIndex("GetCaps")] = 0x4008;
  driver.TunerType = 8;
  driver.Behaviour.SignalInfo2 = &FillSignalInfo2;
  driver.Behaviour.GetSignalEx = &SignalExNotFinite;
  if (!CHECK(LoadPlugin(environment))) return;
  char line[128];
  memset(line, 'X', sizeof line);
  CHECK_EQ(environment.Exports.Quorvel_GetSignalString(line), 1);
  CHECK_TEXT(line, "");  // no device yet
  HostRecord record;
  CHECK_EQ(environment.Exports.Quorvel_Init(record.context), 1);
  ClearLoggedCalls();

  CHECK_EQ(environment.Exports.Quorvel_GetSignalString(line), 1);
  CHECK_TEXT(line, "50% Quality: 11% LOCKED");
  CHECK_EQ(environment.Exports.Quorvel_GetTunerString(line), 1);
  CHECK_TEXT(line, "");  // never tuned
  CHECK_EQ(environment.Exports.Quorvel_GetMiscString(line), 3);
  CHECK_TEXT(line, "RF:-52dBm SNR:11.4dB BER:0.0000021");
  // A satellite tuner whose SignalInfo is not offered by the caps: the line
  // comes from GetSignalEx, infinite and not-a-number spelt by the C library.
  driver.TunerType = 2;
  CHECK_EQ(environment.Exports.Quorvel_GetMiscString(line), 1);
  CHECK_TEXT(line, "SNR: infdB BER: nan");
  CHECK_LIST(LoggedCalls(),
             (std::vector<std::string>{"Statistic(ptr)", "GetSignal(ptr, ptr)", "GetTunerType(ptr)",
                                       "GetCaps()", "SignalInfo2(ptr)", "GetTunerType(ptr)",
                                       "GetCaps()", "GetCaps()", "GetSignalEx(ptr, ptr)"}));
}
