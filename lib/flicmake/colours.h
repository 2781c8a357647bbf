// flicmake: the colours of the frames. Indexed inputs keep their indices, on one palette
// when their palettes differ but that is smaller (palette.h's OnePalette); RGB inputs are
// quantised (palette.h's Quantise), read again for it. Either way the frames come out
// encoded without loss.
#ifndef LIB_FLICMAKE_COLOURS_H
#define LIB_FLICMAKE_COLOURS_H

#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/encode.h"
#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/inputs.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/plan.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

struct Colours {
  IndexedFrames frames;     // the pictures to show, one for each input frame
  std::string description;  // "one palette of 256 colours, ordered dither"
  // Every frame exactly as in frames, at the job's speed (its bytes kept when they fit the
  // job's budget, or when there is none).
  Encoded lossless;
  std::vector<size_t> sceneStarts;  // the input frames that begin a scene (the first too)
};

// Takes the frames of in (indexed ones are moved out of it). RGB frames that would not fit
// in the memory free as indexed ones are refused before any is made.
Error MakeColours(const Work& work, const Settings& settings, const SharedPalette* shared,
                  const Job& job, Input& in, Colours* colours);

}  // namespace flicmake

#endif
