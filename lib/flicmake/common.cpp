/*
 * Formats counts for messages and flattens RGBA pixels onto a background.
 */
#include "lib/flicmake/common.h"

#include <vector>

#include "lib/flicinspect/flicinspect.h"

namespace flicmake {

std::string Grouped(uint64_t n) { return flicinspect::Grouped(n); }

std::string Count(uint64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

void Flatten(const uint8_t* rgba, size_t pixels, const uint8_t background[3], uint8_t* rgb) {
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t a = rgba[4 * i + 3];
    // 200 at alpha 128 over 0 gives (25600 + 127) / 255 = 100; alpha 0 gives the background
    // itself.
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = Over(rgba[4 * i + c], a, background[c]);
  }
}

}  // namespace flicmake
