// One register block for every BIOS, DOS and XMS call, and the two calls that use it.
//
// Real BIOSes and drivers touch registers they should not, upper halves included, so
// every call goes through the one glove box in register_calls.cpp: it saves all 32-bit and
// segment registers, loads the block, makes the call, stores every register into the
// result block and restores the program's own.
#ifndef PLATFORM_DOS_REGS_H
#define PLATFORM_DOS_REGS_H

#include <stdint.h>

namespace dos {

// The layout is the glove box's: the segment registers in the order it pops them, then
// the general registers in the order of popal, then the flags. A general register is
// reachable as its 32-bit or its 16-bit self; Low and High give its byte halves.
struct Regs {
  uint16_t gs, fs, es, ds;
  union {
    uint32_t edi;
    uint16_t di;
  };
  union {
    uint32_t esi;
    uint16_t si;
  };
  union {
    uint32_t ebp;
    uint16_t bp;
  };
  uint32_t unusedEsp;
  union {
    uint32_t ebx;
    uint16_t bx;
  };
  union {
    uint32_t edx;
    uint16_t dx;
  };
  union {
    uint32_t ecx;
    uint16_t cx;
  };
  union {
    uint32_t eax;
    uint16_t ax;
  };
  uint32_t eflags;
};
static_assert(sizeof(Regs) == 44, "the glove box copies 44 bytes");

constexpr uint32_t CarryFlag = 0x0001;

inline uint8_t Low(uint16_t r) { return static_cast<uint8_t>(r); }
inline uint8_t High(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
inline uint16_t Pair(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }

// A block for a call: every general register 0, DS and ES the data segment, FS and GS
// as they are, and the flags as they are (interrupts on) with the carry set, so that a
// service that does nothing reads as a failure.
void InitRegs(Regs& r);

inline bool Carry(const Regs& r) { return (r.eflags & CarryFlag) != 0; }

}  // namespace dos

// INT number (0x10, 0x21 or 0x2F) with the registers of in; every register afterwards in
// out (which may be in). Any other number is not called: out is a copy of in.
extern "C" void DosIntCall(uint8_t number, const dos::Regs* in, dos::Regs* out);
// Far call to entry (segment in the high word) with in, results in out.
extern "C" void DosFarCall(uint32_t entry, const dos::Regs* in, dos::Regs* out);

#endif
