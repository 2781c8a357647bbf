// The glove box: the one place where the program calls the BIOS, DOS and the XMS driver.
//
// Each call saves every 32-bit general register, the flags and the segment registers,
// loads all of them from the caller's block, makes the call, stores all of them into the
// result block and restores the program's own. A BIOS or driver that clobbers an upper
// half or a segment register therefore changes nothing the compiler relies on.
#include "regs.h"

// Stack layout on entry to both calls (cdecl, reached with a 32-bit call):
//   0(%esp) return address, 4(%esp) number or entry, 8(%esp) in, 12(%esp) out.
// After the 44 bytes that are saved, the arguments are 44 bytes further up.
asm(R"(
	.code16
	.section .text.DosIntCall,"ax",@progbits
	.globl DosIntCall
	.type DosIntCall, @function
DosIntCall:
	pushfl
	pushal
	pushw %ds
	pushw %es
	pushw %fs
	pushw %gs
	movzbl 48(%esp), %eax
	movw $.Lcall_none, %bx
	cmpb $0x21, %al
	jne 1f
	movw $.Lcall_int21, %bx
	jmp 3f
1:	cmpb $0x10, %al
	jne 2f
	movw $.Lcall_int10, %bx
	jmp 3f
2:	cmpb $0x2f, %al
	jne 3f
	movw $.Lcall_int2f, %bx
3:	pushw %bx                 # where the loaded registers go
	subl $44, %esp
	movl 98(%esp), %esi       # in
	movl %esp, %edi
	movl $11, %ecx
	cld
	rep movsl
	popw %gs
	popw %fs
	popw %es
	popw %ds
	popal
	popfl
	retw
.Lcall_int21:
	int $0x21
	jmp .Lcall_done
.Lcall_int10:
	int $0x10
	jmp .Lcall_done
.Lcall_int2f:
	int $0x2f
	jmp .Lcall_done
.Lcall_none:
.Lcall_done:
	pushfl
	pushal
	pushw %ds
	pushw %es
	pushw %fs
	pushw %gs
	movw %ss, %ax             # the data segment is the stack segment
	movw %ax, %ds
	movw %ax, %es
	movl %esp, %esi
	movl 100(%esp), %edi      # out
	movl $11, %ecx
	cld
	rep movsl
	addl $44, %esp
	popw %gs
	popw %fs
	popw %es
	popw %ds
	popal
	popfl
	retl
	.size DosIntCall, .-DosIntCall

	.section .text.DosFarCall,"ax",@progbits
	.globl DosFarCall
	.type DosFarCall, @function
DosFarCall:
	pushfl
	pushal
	pushw %ds
	pushw %es
	pushw %fs
	pushw %gs
	pushl 48(%esp)            # the entry, offset below segment, as lcallw takes it
	subl $44, %esp
	movl 100(%esp), %esi      # in
	movl %esp, %edi
	movl $11, %ecx
	cld
	rep movsl
	popw %gs
	popw %fs
	popw %es
	popw %ds
	popal
	popfl
	lcallw *%ss:(%esp)
	pushfl
	pushal
	pushw %ds
	pushw %es
	pushw %fs
	pushw %gs
	movw %ss, %ax
	movw %ax, %ds
	movw %ax, %es
	movl %esp, %esi
	movl 104(%esp), %edi      # out
	movl $11, %ecx
	cld
	rep movsl
	addl $48, %esp            # the results and the entry
	popw %gs
	popw %fs
	popw %es
	popw %ds
	popal
	popfl
	retl
	.size DosFarCall, .-DosFarCall

	.code16gcc
	.text
)");

namespace dos {

void InitRegs(Regs& r) {
  __builtin_memset(&r, 0, sizeof r);
  uint16_t ds, fs, gs;
  uint32_t flags;
  asm volatile("movw %%ds, %0\n\tmovw %%fs, %1\n\tmovw %%gs, %2\n\tpushfl\n\tpopl %3"
               : "=r"(ds), "=r"(fs), "=r"(gs), "=r"(flags));
  r.ds = ds;
  r.es = ds;
  r.fs = fs;
  r.gs = gs;
  r.eflags = flags | CarryFlag;
}

}  // namespace dos
