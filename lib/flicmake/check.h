// flicmake: what the file shows. It is read back with the player's own reader and
// decoders and must show every frame as encoded; and the pictures it shows are compared
// with the input.
#ifndef LIB_FLICMAKE_CHECK_H
#define LIB_FLICMAKE_CHECK_H

#include <functional>
#include <string>

#include "lib/flicmake/common.h"
#include "lib/flicmake/encode.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

// An internal error when file (padding included) does not decode to encoded's pictures
// and palettes, frame after frame, or draws a warning from the reader; nameOf(j) names
// the frame j in the message.
Error CheckFile(const Bytes& file, const Encoded& encoded,
                const std::function<std::string(size_t)>& nameOf);

// How the shown frames compare with the input: PSNR over all frames and the worst frame
// (RGB, 8 bits), and the mean SSIM of the luma (8 x 8 windows).
struct Quality {
  double psnr = 0;
  double worstPsnr = 0;
  double ssim = 1;
};

// reference(i, rgb) fills the RGB picture of input frame i; frame i is shown as the kept
// frame that the plan shows at its time.
Quality Measure(size_t inputFrames, double inputPeriod, const Plan& plan, const Encoded& encoded,
                uint16_t width, uint16_t height,
                const std::function<void(size_t, Bytes&)>& reference);

}  // namespace flicmake

#endif
