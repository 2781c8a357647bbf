// flicmake: encoding the frames, and fitting them into a byte budget.
//
// The budget is met with the least visible loss first:
//   1. lossless: every frame exactly as given;
//   2. temporal noise left out: a pixel whose new colour lies within a distance below the
//      threshold of the colour it shows keeps its old index, so that it costs nothing in
//      the delta (the smallest threshold that fits is searched for, up to a maximum);
//   3. frames dropped evenly, the delay between frames made longer by as much, so that the
//      animation lasts as long (the fewest frames dropped that fit at the maximum
//      threshold, then the smallest threshold for those frames).
#ifndef TOOLS_FLICMAKE_FIT_H
#define TOOLS_FLICMAKE_FIT_H

#include <string>
#include <vector>

#include "common.h"

namespace flicmake {

// How the frames become the file.
struct Plan {
  std::vector<size_t> frames;  // the frames kept, in order
  uint32_t speed = 0;          // the header's speed (ms for FLC, 1/70 s ticks for FLI)
  unsigned period = 0;         // hundredths of a second the player shows each frame
  int threshold = 0;           // colour distance (8-bit units) below which changes are left out
};

struct Encoded {
  Bytes file;  // header and frames, no padding
  std::vector<flicenc::FrameInfo> info;
  std::vector<Bytes> shown;            // the pictures the frames show (when asked for)
  std::vector<const Bytes*> palettes;  // and their palettes
};

// Encodes the frames of the plan into a file of the kind. A frame the player cannot hold
// is an error naming the frame (names[frame]).
Error Encode(const IndexedFrames& frames, const Plan& plan, flicenc::FileKind kind, bool keepShown,
             const std::vector<std::string>& names, Encoded* encoded);

// The player's pacing: the hundredths each frame shows at a header speed, and the speed
// that makes a frame show for period hundredths.
unsigned PeriodOf(flicenc::FileKind kind, uint32_t speed);
uint32_t SpeedFor(flicenc::FileKind kind, unsigned period);

// Every frame once, at the speed given.
Plan FullPlan(size_t frames, flicenc::FileKind kind, uint32_t speed);

struct FitResult {
  Plan plan;
  Encoded encoded;      // with the pictures shown
  size_t lossless = 0;  // bytes of the lossless file
  bool fitted = false;  // false: the lossless file fits as it is
};

// Finds the plan of least loss whose file takes at most budget bytes, starting from the
// lossless plan full (whose encoding is lossless). An animation that does not fit even as
// one frame at the largest threshold is an error.
Error Fit(const IndexedFrames& frames, const Plan& full, Encoded lossless, flicenc::FileKind kind,
          size_t budget, int maxThreshold, const std::vector<std::string>& names,
          FitResult* result);

}  // namespace flicmake

#endif
