// The 32-bit stack guard: every call goes through StackGuardThunk, which
// aligns the stack to 16 bytes, lowers it by the given 0, 4, 8 or 12 bytes,
// pushes the arguments (last first), calls, and measures how far the stack
// pointer rose across the call: 0 for a C-convention function, 4 bytes per
// argument for a standard-call one. Lowering in turn by each of the four
// values (stack_guard.cpp) makes the callee meet every 4-byte alignment, as a
// host or driver built by another compiler may call it. The thunk keeps its
// own frame in EBP, so a wrong convention is reported rather than corrupting
// the caller.
#include "stack_guard.h"

extern "C" int32_t __cdecl StackGuardThunk(GuardedFunction function, const uintptr_t* arguments,
                                           int32_t count, int32_t lowering, int32_t* moved);

asm(R"(
  .text
  .globl _StackGuardThunk
  .def _StackGuardThunk; .scl 2; .type 32; .endef
_StackGuardThunk:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 12(%ebp), %esi        # arguments
  movl 16(%ebp), %ecx        # count
  andl $-16, %esp
  subl 20(%ebp), %esp        # lowering
1:
  testl %ecx, %ecx
  jz 2f
  decl %ecx
  pushl (%esi,%ecx,4)
  jmp 1b
2:
  movl %esp, %ebx            # the stack pointer just before the call
  call *8(%ebp)
  movl %esp, %edx
  subl %ebx, %edx
  movl 24(%ebp), %ecx
  movl %edx, (%ecx)          # *moved
  leal -12(%ebp), %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
)");

int32_t StackCheckedCall(GuardedFunction function, ArgumentRemoval, const uintptr_t* arguments,
                         int count, int32_t lowering, int32_t* moved) {
  return StackGuardThunk(function, arguments, count, lowering, moved);
}
