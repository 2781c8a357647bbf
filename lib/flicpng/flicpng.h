// flicpng: the indexed PNG pictures that the FLI/FLC tools write (libpng). flicmake reads
// pictures of every kind with its own reader (tools/flicmake/picture.h).
#ifndef TOOLS_FLICPNG_H
#define TOOLS_FLICPNG_H

#include <cstdint>
#include <string>
#include <vector>

namespace flicpng {

// Writes a palette image of 8 bits per pixel with all 256 entries of palette (768
// components, 8 bits each). On failure returns false with the reason in error.
bool WriteIndexed(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                  const uint8_t* palette, std::string* error);

}  // namespace flicpng

#endif
