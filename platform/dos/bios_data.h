// The BIOS data area (segment 40h), for the DOS test and benchmark programs that time
// the player by the BIOS tick or hand it a key without a keyboard.
#ifndef PLATFORM_DOS_BIOS_DATA_H
#define PLATFORM_DOS_BIOS_DATA_H

#include <stdint.h>

#include "platform/far.h"

namespace bios {

inline FarPtr BiosData() { return FarPtr{0, 0x40}; }

// The timer's ticks since midnight (18.2 a second), as the BIOS counts them at 40:6C.
inline uint32_t TickCount() {
  const uint16_t low = FarGet16(FarAdd(BiosData(), 0x6C));
  const uint16_t high = FarGet16(FarAdd(BiosData(), 0x6E));
  return (uint32_t{high} << 16) | low;
}

// A key (scan code in the high byte, character in the low) at the tail of the BIOS
// keyboard buffer, as the keyboard interrupt would put it there; nothing when it is full.
inline void PutKey(uint16_t key) {
  const FarPtr data = BiosData();
  asm volatile("cli" ::: "memory");
  const uint16_t head = FarGet16(FarAdd(data, 0x1A));
  const uint16_t tail = FarGet16(FarAdd(data, 0x1C));
  const uint16_t first = FarGet16(FarAdd(data, 0x80));
  const uint16_t end = FarGet16(FarAdd(data, 0x82));
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= end) next = first;
  if (next != head) {
    FarSet16(FarAdd(data, tail), key);
    FarSet16(FarAdd(data, 0x1C), next);
  }
  asm volatile("sti" ::: "memory");
}

constexpr uint16_t KeySpace = 0x3920;  // scan code 39h, character ' '

}  // namespace bios

#endif
