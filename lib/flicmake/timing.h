// flicmake: the player's pacing, and which input frame each frame of the file shows.
//
// The file keeps the input's pacing: one frame of the file for every frame of the input
// (or, where the file's speed cannot be the input's, one for every period of the file's
// speed, showing the input frame due then). A fit that cannot hold every frame even
// unchanged makes each frame of the file stand for two periods of the input, or three ...
// (StridePlan). All of the timing is here.
#ifndef LIB_FLICMAKE_TIMING_H
#define LIB_FLICMAKE_TIMING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/flicenc/flicenc.h"

namespace flicmake {

// The largest speeds the player keeps without wrapping its 16-bit milliseconds.
constexpr uint32_t MaxFlcSpeed = 65535;  // milliseconds
constexpr uint32_t MaxFliSpeed = 4587;   // ticks of 1/70 s: 65,528 ms
// The longest period (hundredths of a second) a speed of SpeedFor gives: 6,553 (65,529
// ms in an FLC file).
constexpr unsigned LongestPeriod = (MaxFlcSpeed + 1) / 10;

// How the frames become the file.
struct Plan {
  std::vector<size_t> frames;  // the input frame that each frame of the file shows
  uint32_t speed = 0;          // the header's speed (ms for FLC, 1/70 s ticks for FLI)
  unsigned period = 0;         // hundredths of a second the player shows each frame
};

// The player's pacing: the hundredths each frame shows at a header speed, and the speed
// whose period is nearest period hundredths (FLI speeds are whole ticks of 1/70 s, and
// no tick count gives 4, 7 or 10 hundredths: the shorter of two as near is taken).
unsigned PeriodOf(flicenc::FileKind kind, uint32_t speed);
uint32_t SpeedFor(flicenc::FileKind kind, double period);

// Every input frame in turn, at the speed given. inputPeriod (hundredths, 0: the speed's
// own) is the time each input frame lasts: when the speed's period differs from it by half
// a hundredth or more, the file has a frame for every period of its speed, each showing
// the input frame due then.
Plan FullPlan(size_t frames, flicenc::FileKind kind, uint32_t speed, double inputPeriod = 0);

// The slots of the file for showing each for period hundredths, each the input frame due
// at the middle of its time; inputPeriod is the time of each of the m input frames.
std::vector<size_t> Resampled(size_t m, double inputPeriod, unsigned period);

// The plan of full with each frame standing for stride of its periods (at most
// LongestPeriod, at the nearest speed), each showing the frame of full due at the middle
// of its time; stride 1 is full itself.
Plan StridePlan(const Plan& full, flicenc::FileKind kind, unsigned stride);

}  // namespace flicmake

#endif
