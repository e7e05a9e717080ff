/*
 * Checks, call by call, that the stack pointer moved as the function's calling convention demands.
 * The typed wrappers pass through GuardedCall to GuardedCallWords, which picks a stack lowering,
 * makes the call and compares the measured movement with the expected one. A mismatch goes to the
 * installed handler, and the call's result is returned either way.
 */
#include "stack_guard.h"

#include <stdio.h>

#include <atomic>

namespace {

void __cdecl PrintStackFault(const char* message) { printf("  %s\n", message); }

// Never null, since SetStackFaultHandler replaces a null with the printing default; the report
// path relies on that.
std::atomic<StackFaultHandler> Handler{&PrintStackFault};
// A callback with the wrong convention is wrong on every block of a capture:
// the first few reports say all there is.
std::atomic<int> Reported{0};
const int kMaxReports = 8;
std::atomic<uint32_t> Rotation{0};

}  // namespace

void SetStackFaultHandler(StackFaultHandler handler) {
  Handler.store(handler != nullptr ? handler : &PrintStackFault);
}

void SetStackGuardRotation(uint32_t start) { Rotation.store(start); }

// Two arguments removed by the callee give 4 * 2 = 8.
int32_t ExpectedStackMove(ArgumentRemoval removal, int count) {
  return removal == ArgumentRemoval::ByCallee ? 4 * count : 0;
}

int32_t GuardedCallWords(const char* name, GuardedFunction function, ArgumentRemoval removal,
                         const uintptr_t* arguments, int count) {
  int32_t moved = 0;
  // fetch_add yields the old value: a start of 5 lowers by 4 bytes, then 8, 12, 0. Wrapping at
  // 2^32, a multiple of 4, keeps the cycle.
  const int32_t lowering = static_cast<int32_t>(Rotation.fetch_add(1) % 4) * 4;
  const int32_t result = StackCheckedCall(function, removal, arguments, count, lowering, &moved);
  const int32_t expected = ExpectedStackMove(removal, count);
  // The movement is tested first, so only faulty calls use up the report allowance, which is never
  // reset.
  if (moved != expected && Reported.fetch_add(1) < kMaxReports) {
    const char* rule = removal == ArgumentRemoval::ByCaller
                           ? "C convention: the caller removes the arguments"
                           : "standard-call: the function removes its arguments";
    // This buffer ends with the block, so a handler must copy text it wants to keep.
    char message[256];
    snprintf(message, sizeof message,
             "%s: the stack pointer moved by %d bytes across the call, expected %d (%s, %d "
             "argument%s of 4 bytes)",
             name, static_cast<int>(moved), static_cast<int>(expected), rule, count,
             count == 1 ? "" : "s");
    Handler.load()(message);
  }
  return result;
}

void CallDeviceReport(DeviceReportCallback report, int32_t id, const char* name) {
  GuardedCall("device report callback (CheckForDVBEx)", reinterpret_cast<GuardedFunction>(report),
              ArgumentRemoval::ByCallee, id, name);
}

void CallDeviceReportWithType(DeviceReportWithTypeCallback report, int32_t id, const char* name,
                              int32_t tunerType) {
  GuardedCall("device report callback with tuner type (CheckForDVBExEx)",
              reinterpret_cast<GuardedFunction>(report), ArgumentRemoval::ByCallee, id, name,
              tunerType);
}

int32_t CallStreamData(StreamDataCallbackType callback, intptr_t first, intptr_t second) {
  return GuardedCall("stream data callback (SetFilter)",
                     reinterpret_cast<GuardedFunction>(callback), ArgumentRemoval::ByCallee, first,
                     second);
}
