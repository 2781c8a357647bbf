// flicmake: how close the pictures the file shows are to the input.
#ifndef LIB_FLICMAKE_QUALITY_H
#define LIB_FLICMAKE_QUALITY_H

#include <functional>

#include "lib/flicmake/common.h"
#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

// The PSNR (dB) of a mean squared error of 8-bit components; infinite for none.
double Psnr(double meanSquaredError);

// The input read once more, frame after frame: each(i, rgb) for i = 0, 1, ... with the RGB
// picture of input frame i (3 bytes a pixel). The pass ends with the first error, each's
// own too.
using InputPass = std::function<Error(const std::function<Error(size_t, const Bytes&)>& each)>;

// Quality (flicmake.h) of the pictures file shows at the player's pacing, decoded by the
// player's reader (shown: the digests of its frames' pictures, Encoded::shown), against
// input: each input frame is compared with the picture on the screen at its time (clock,
// as the plan keeps it), and each picture shown with the input frame closest to it of
// those whose time its showing overlaps. The input is read while the file is decoded, a
// few frames ahead, so that no more than those and the pictures they are compared with
// are held. An error when input fails or ends early.
Error MeasureQuality(const Work& work, const Clock& clock, const Plan& plan, const Bytes& file,
                     const std::vector<uint64_t>& shown, uint16_t width, uint16_t height,
                     const InputPass& input, Quality* quality);

}  // namespace flicmake

#endif
