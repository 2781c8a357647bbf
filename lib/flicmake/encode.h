// flicmake: the frames of a plan encoded without loss.
#ifndef LIB_FLICMAKE_ENCODE_H
#define LIB_FLICMAKE_ENCODE_H

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/progress.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

// A digest of a picture of bytes indices and its palette (768 components) as a frame shows
// them: what the check of a file compares each decoded frame with, instead of a copy.
uint64_t ShownDigest(const uint8_t* pixels, size_t bytes, const uint8_t* palette);

struct Encoded {
  Bytes file;        // header and frames, no padding (empty when longer than asked to keep)
  size_t bytes = 0;  // the file's length
  std::vector<flicenc::FrameInfo> info;
  std::vector<uint64_t> shown;  // each frame's ShownDigest
};

// Encodes the frames of the plan into a file of the kind, each frame exactly, a step of
// progress (when not null) for each; the file's bytes are kept when it takes at most keep
// (else only counted). A frame the player cannot hold is an error naming the frame
// (names[frame]).
Error Encode(const Work& work, const IndexedFrames& frames, const Plan& plan,
             flicenc::FileKind kind, const std::vector<std::string>& names, Encoded* encoded,
             Phase* progress = nullptr, size_t keep = std::numeric_limits<size_t>::max());

}  // namespace flicmake

#endif
