// How close two RGB pictures are, computed by the tests themselves (none of the encoder's
// code): the mean squared error of their components and the SSIM of their luma. Built with
// the programs' optimization, as the tests' own sources are not: a clip's frames take
// millions of windows.
#ifndef TESTS_TOOLS_PICTURE_QUALITY_H
#define TESTS_TOOLS_PICTURE_QUALITY_H

#include <cstdint>
#include <vector>

// The mean squared error of the 8-bit components of a and b (of one size).
double MeanSquaredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The mean SSIM of the luma of a and b (width x height x 3 bytes each) in 8 x 8 windows,
// 4 pixels apart; 1 for a picture too small for a window.
double LumaSsim(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width,
                int height);

#endif
