// flicmake: fitting the frames into a byte budget, by rate and distortion.
//
// A file that is too long keeps every frame and its time, and loses where the error
// against the input grows least for the bytes saved: each frame of the file changes what
// mends the most error for its bytes (fitter.h), with one Lagrange multiplier (the squared
// error a byte is worth) for the whole animation. The search finds the least multiplier
// whose file fits; each stretch of frames takes, at the multiplier first encoded, the way
// of less error for its bytes: spans, or the schedule of whole pictures. A frame whose
// changes are not worth their bytes holds the picture (16 bytes). The frame at a cut shows
// the new scene completely, on time.
#ifndef LIB_FLICMAKE_MULTIPLIER_SEARCH_H
#define LIB_FLICMAKE_MULTIPLIER_SEARCH_H

#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/encode.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

struct FitResult {
  Plan plan;
  Encoded encoded;         // with the digests of the pictures shown
  size_t lossless = 0;     // bytes of the lossless file
  bool fitted = false;     // false: the lossless file fits as it is
  size_t pictures = 0;     // frames of the file that change the picture (fitted)
  size_t scheduled = 0;    // frames of the file in stretches of the schedule (fitted)
  double multiplier = 0;   // squared error a byte is worth (fitted)
  double psnr = 0;         // of the frames of the file against the input frames they show
  size_t cuts = 0;         // frames of the file at a cut (fitted)
  bool cutsWhole = false;  // each of them shows its new scene whole (fitted)
};

// Fits the frames of the lossless plan full (whose encoding is lossless, its bytes kept
// when they fit) of the input's time clock into budget bytes (the plans tried: FitPlan).
// frames are the pictures to show; rgb, when not null, the input's own colours (8-bit RGB,
// one per input frame), against which the error is measured (else against the colours of
// frames); sceneStarts the input frames that begin a scene. An animation that does not fit
// even as its first picture held throughout is an error.
Error Fit(const Work& work, const IndexedFrames& frames, const std::vector<Bytes>* rgb,
          const Clock& clock, const std::vector<size_t>& sceneStarts, const Plan& full,
          Encoded lossless, flicenc::FileKind kind, size_t budget,
          const std::vector<std::string>& names, FitResult* result);

}  // namespace flicmake

#endif
