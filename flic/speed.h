// The frame delay of an FLI/FLC header in milliseconds, as the animation object keeps it.
#ifndef FLIC_SPEED_H
#define FLIC_SPEED_H

#include <stdint.h>

#include "flic/records.h"

// FLI headers give the delay in ticks of 1/70 s as 32 bits: ticks x 100 (modulo 2^32)
// / 7, of which the low 16 bits are kept (4,588 ticks give 65,542 ms and so 6 ms).
inline uint16_t FliSpeedToMs(uint32_t ticks) {
  return static_cast<uint16_t>(static_cast<uint32_t>(ticks * 100u) / 7u);
}

// FLC headers give milliseconds; only the low 16 bits of the field are used.
inline uint16_t FlcSpeedMs(uint32_t speedField) { return static_cast<uint16_t>(speedField); }

// The delay for a header whose magic is FliMagic or FlcMagic (any other magic is FLC's rule).
inline uint16_t HeaderSpeedMs(const FlicHeader& header) {
  return header.magic == FliMagic ? FliSpeedToMs(header.speed) : FlcSpeedMs(header.speed);
}

#endif
