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

// Quality (flicmake.h) of the frames the file shows: reference(i, rgb) fills the RGB
// picture of input frame i; frame i is shown as the kept frame that the plan shows at its
// time (input frames last inputPeriod hundredths each).
Quality MeasureQuality(const Work& work, size_t inputFrames, double inputPeriod, const Plan& plan,
                       const Encoded& encoded, uint16_t width, uint16_t height,
                       const std::function<void(size_t, Bytes&)>& reference);

}  // namespace flicmake

#endif
