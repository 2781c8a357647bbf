// Program start: segments, stack, an empty .bss, the memory block cut to the program's
// size, the static constructors, then the program itself.
//
// The program is a .COM file: DOS loads it at offset 100h of one segment, which holds
// code, data, .bss and the stack, and starts it with CS = DS = ES = SS = that segment
// (the program segment prefix fills its first 100h bytes).
#include <stdint.h>

#include "platform/dos.h"
#include "platform/program_main.h"
#include "regs.h"

asm(R"(
	.code16
	.section .text.start,"ax",@progbits
	.globl _start
_start:
	cli
	movw %cs, %ax
	movw %ax, %ds
	movw %ax, %es
	movw %ax, %ss
	movl $__stack_top, %esp   # the upper half of ESP is 0 from here on
	sti
	cld
	movw $__bss_start, %di
	movw $__bss_end, %cx
	subw %di, %cx
	xorw %ax, %ax
	rep stosb
	xorl %eax, %eax
	calll DosStart
	movw $0x4cff, %ax         # DosStart does not return
	int $0x21
	.code16gcc
	.text
)");

extern "C" {
// From the linker script: the program's memory in paragraphs from the start of the
// program segment prefix, and the static constructors.
extern const uint8_t __program_paragraphs[];
typedef void (*Constructor)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];

[[noreturn]] void DosStart();
}

namespace {

constexpr uint8_t StatusNoMemory = 255;

// INT 21h AH=4Ah: the block DOS gave the program (all free memory, as DOS starts a .COM
// program) is cut to the program's own size, so that the far heap can allocate the rest.
// A block smaller than the program cannot be: the program ends at once.
void ShrinkMemoryBlock() {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = dos::Pair(0x4A, 0);
  r.bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__program_paragraphs));
  // ES is the program segment prefix: the data segment of a .COM program.
  DosIntCall(0x21, &r, &r);
  if (dos::Carry(r)) dos::Terminate(StatusNoMemory);
}

// Raises the program's handle count from DOS's 20 to ProcessHandles (67h): DOS then
// keeps the handle table in a block of its own, from the memory the shrink gave back.
// When DOS refuses (before 3.3, or no memory), the program goes on with 20.
void RaiseHandleCount() {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = dos::Pair(0x67, 0);
  r.bx = dos::ProcessHandles;
  DosIntCall(0x21, &r, &r);
}

void RunConstructors() {
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
}

}  // namespace

void DosStart() {
  ShrinkMemoryBlock();
  RaiseHandleCount();
  RunConstructors();
  ProgramMain();
  dos::Terminate(0);
}
