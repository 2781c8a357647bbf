// The VGA's colour registers as the BIOS's block service (INT 10h AX=1012h) sets them, for
// the displays that keep them in host memory (the SDL window and the web page).
#ifndef PLATFORM_HOSTED_DAC_H
#define PLATFORM_HOSTED_DAC_H

#include <stdint.h>

#include "platform/far.h"

namespace platform {

constexpr uint16_t DacRegisters = 256;
constexpr uint16_t DacBytes = 3 * DacRegisters;  // red, green, blue per register

// Registers first .. first + count - 1 from table (three bytes each), their index
// wrapping at 256, of each value only the low 6 bits as the DAC keeps them. Returns how
// many registers were set: count, at most 256 (further ones would only be set again).
inline uint16_t SetDacRegisters(uint8_t (&dac)[DacBytes], uint16_t first, uint16_t count,
                                FarPtr table) {
  if (count > DacRegisters) count = DacRegisters;
  uint8_t values[DacBytes];
  FarCopyToNear(values, table, static_cast<uint16_t>(count * 3));
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t reg = (first + i) & 0xFF;
    for (int c = 0; c < 3; ++c) dac[3 * reg + c] = values[3 * i + c] & 0x3F;
  }
  return count;
}

}  // namespace platform

#endif
