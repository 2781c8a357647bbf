// The time of day as DOS keeps it: the BIOS counts timer interrupts since midnight, one
// every 65,536 / 1,193,182 s (18.2 a second), and DOS turns that count into hours, minutes,
// seconds and hundredths. So a DOS clock moves in steps of 5 or 6 hundredths, and a
// program that waits for 8 of them waits two ticks, 110 ms. No SDL here: the DOSBox test
// checks these against the readings of a real DOS.
#ifndef PLATFORM_HOST_DOS_TIME_H
#define PLATFORM_HOST_DOS_TIME_H

#include <stdint.h>

#include "platform/dos.h"

namespace dostime {

constexpr int64_t TimerHz = 1193182;        // the timer chip's input clock
constexpr int64_t TimerDivisor = 65536;     // counts per interrupt, as the BIOS sets it
constexpr uint32_t TicksPerDay = 0x1800B0;  // where the BIOS count starts over at midnight

// The BIOS tick count at nanos nanoseconds after midnight (64-bit steps throughout: the
// whole products would not fit).
inline uint32_t TicksAt(int64_t nanos) {
  const int64_t counts = nanos / 1000000000 * TimerHz + nanos % 1000000000 * TimerHz / 1000000000;
  const int64_t ticks = counts / TimerDivisor;
  return ticks >= TicksPerDay ? TicksPerDay - 1 : static_cast<uint32_t>(ticks);
}

// The first nanosecond after midnight at which the count reaches ticks.
inline int64_t TickStart(uint32_t ticks) {
  const int64_t counts = int64_t{ticks} * TimerDivisor;
  return counts / TimerHz * 1000000000 + (counts % TimerHz * 1000000000 + TimerHz - 1) / TimerHz;
}

// The time of day (2Ch) DOS gives for a tick count: the count in hundredths is
// ticks * 65,536 * 100 / 1,193,180 rounded down, computed as DOS does in two parts
// (5 * ticks = q * 59,659 + r) so that no step overflows 32 bits.
inline dos::TimeOfDay TimeOfTicks(uint32_t ticks) {
  const uint32_t five = 5 * ticks;
  const uint32_t hundredths = ((five / 59659u) << 16) + ((five % 59659u) << 16) / 59659u;
  const uint32_t seconds = hundredths / 100;
  return dos::TimeOfDay{static_cast<uint8_t>(seconds / 3600),
                        static_cast<uint8_t>(seconds % 3600 / 60),
                        static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(hundredths % 100)};
}

}  // namespace dostime

#endif
