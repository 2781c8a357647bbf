// flicmake: the frames of a plan encoded without loss.
#ifndef LIB_FLICMAKE_ENCODE_H
#define LIB_FLICMAKE_ENCODE_H

#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/progress.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

struct Encoded {
  Bytes file;  // header and frames, no padding
  std::vector<flicenc::FrameInfo> info;
  std::vector<Bytes> shown;            // the pictures the frames show (when asked for)
  std::vector<const Bytes*> palettes;  // and their palettes
};

// Encodes the frames of the plan into a file of the kind, each frame exactly, a step of
// progress (when not null) for each. A frame the player cannot hold is an error naming the
// frame (names[frame]).
Error Encode(const Work& work, const IndexedFrames& frames, const Plan& plan,
             flicenc::FileKind kind, bool keepShown, const std::vector<std::string>& names,
             Encoded* encoded, Phase* progress = nullptr);

}  // namespace flicmake

#endif
