// The stack guard where there is one calling convention (x86-64): plain
// calls, nothing to measure. Every argument the plug-in's exports and
// callbacks take is an integer or a pointer, passed in one pointer-sized
// slot, and the 32-bit result is the low half of the result register; so a
// call through a signature of pointer-sized words passes exactly what the
// typed call would.
#include "stack_guard.h"

namespace {
typedef int32_t (*Words0)();
typedef int32_t (*Words1)(uintptr_t);
typedef int32_t (*Words2)(uintptr_t, uintptr_t);
typedef int32_t (*Words3)(uintptr_t, uintptr_t, uintptr_t);
typedef int32_t (*Words4)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
typedef int32_t (*Words5)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
typedef int32_t (*Words6)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
}  // namespace

int32_t StackCheckedCall(GuardedFunction function, ArgumentRemoval removal, const uintptr_t* a,
                         int count, int32_t, int32_t* moved) {
  *moved = ExpectedStackMove(removal, count);
  switch (count) {
    case 0: return reinterpret_cast<Words0>(function)();
    case 1: return reinterpret_cast<Words1>(function)(a[0]);
    case 2: return reinterpret_cast<Words2>(function)(a[0], a[1]);
    case 3: return reinterpret_cast<Words3>(function)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<Words4>(function)(a[0], a[1], a[2], a[3]);
    case 5: return reinterpret_cast<Words5>(function)(a[0], a[1], a[2], a[3], a[4]);
    case 6: return reinterpret_cast<Words6>(function)(a[0], a[1], a[2], a[3], a[4], a[5]);
    default: *moved = -1; return 0;  // more arguments than any call has: reported as a fault
  }
}
