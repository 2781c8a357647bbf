// flicmake: how close the pictures the file shows are to the input.
#ifndef LIB_FLICMAKE_QUALITY_H
#define LIB_FLICMAKE_QUALITY_H

#include <functional>

#include "lib/flicmake/common.h"
#include "lib/flicmake/encode.h"
#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

// The PSNR (dB) of a mean squared error of 8-bit components; infinite for none.
double Psnr(double meanSquaredError);

// Quality (flicmake.h) of the pictures the file shows at the player's pacing:
// reference(i, rgb) fills the RGB picture of input frame i. Each input frame is compared
// with the picture on the screen at its time (clock, as the plan keeps it), and each
// picture shown with the input frame closest to it of those whose time its showing
// overlaps.
Quality MeasureQuality(const Work& work, const Clock& clock, const Plan& plan,
                       const Encoded& encoded, uint16_t width, uint16_t height,
                       const std::function<void(size_t, Bytes&)>& reference);

}  // namespace flicmake

#endif
