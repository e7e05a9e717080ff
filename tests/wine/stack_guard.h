// Calls across the plug-in's boundary with the calling convention checked.
// The test host calls every export through it, the test driver every
// callback of the plug-in. In the 32-bit build each call goes through an
// assembly thunk (stack_guard_i686.cpp) that varies the caller's stack
// alignment and measures how far the stack pointer moved across the call; a
// C-convention export must leave its arguments to the caller, a standard-call
// callback must remove exactly its own. With one convention only (x86-64)
// the calls are plain (stack_guard_portable.cpp).
#pragma once

#include <stdint.h>

#include "driver/abi.h"

// Who removes the arguments: the caller (C convention) or the called
// function (standard-call).
enum class ArgumentRemoval { ByCaller, ByCallee };

// Any function, as a plain address; its real type is described by the
// arguments and ArgumentRemoval of the call.
typedef void (*GuardedFunction)(void);

// Receives the message of a call whose stack movement was wrong. Each module
// sets its own: the test host fails the scenario, the test driver hands the
// message to the host.
typedef void(__cdecl* StackFaultHandler)(const char* message);
void SetStackFaultHandler(StackFaultHandler handler);

// Bytes the stack pointer must rise across a call of `count` arguments.
int32_t ExpectedStackMove(ArgumentRemoval removal, int count);

// Where the rotation of the stack lowering (0, 4, 8, 12 bytes, one step per
// call) starts. The test host starts it from the scenario's name, so that a
// scenario's first calls, too, meet other alignments in other scenarios.
void SetStackGuardRotation(uint32_t start);

// The platform part: calls `function` with `count` (at most 6) pointer-sized
// arguments and returns the low 32 bits of its result. Where there is more
// than one convention, the stack is aligned to 16 bytes and lowered by
// `lowering` bytes before the arguments are pushed, and *moved receives how
// many bytes the stack pointer rose across the call (elsewhere: the expected
// value).
int32_t StackCheckedCall(GuardedFunction function, ArgumentRemoval removal,
                         const uintptr_t* arguments, int count, int32_t lowering,
                         int32_t* moved);

// Calls through StackCheckedCall and reports a wrong stack movement, naming
// the function.
int32_t GuardedCallWords(const char* name, GuardedFunction function, ArgumentRemoval removal,
                         const uintptr_t* arguments, int count);

inline uintptr_t GuardWord(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
inline uintptr_t GuardWord(intptr_t value) { return static_cast<uintptr_t>(value); }

template <typename... Arguments>
int32_t GuardedCall(const char* name, GuardedFunction function, ArgumentRemoval removal,
                    Arguments... arguments) {
  const uintptr_t words[] = {GuardWord(arguments)..., 0};
  return GuardedCallWords(name, function, removal, words, static_cast<int>(sizeof...(arguments)));
}

// The plug-in's callbacks, called as a driver calls them.
void CallDeviceReport(DeviceReportCallback report, int32_t id, const char* name);
void CallDeviceReportWithType(DeviceReportWithTypeCallback report, int32_t id, const char* name,
                              int32_t tunerType);
int32_t CallStreamData(StreamDataCallbackType callback, intptr_t first, intptr_t second);
