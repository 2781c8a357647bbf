// flicpng: the indexed PNG pictures that the FLI/FLC tools read and write (libpng).
//
// Only palette images (colour type 3, any bit depth) and greyscale images of up to 8 bits
// (whose grey levels are taken as palette indices) are read; every pixel becomes one
// palette index. Palettes are kept as the PNG holds them: 8 bits per component.
#ifndef TOOLS_FLICPNG_H
#define TOOLS_FLICPNG_H

#include <cstdint>
#include <string>
#include <vector>

namespace flicpng {

// The largest picture read: the player's frame buffer holds at most 65,535 pixels.
constexpr uint64_t MaxPixels = 65535;

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;   // width x height indices, rows top to bottom
  std::vector<uint8_t> palette;  // 768 components (red, green, blue), entries not given 0
  unsigned paletteEntries = 0;   // entries the file gives; 0 for a greyscale image
};

// Reads path into image. On failure returns false with the reason in error.
bool ReadIndexed(const std::string& path, Image* image, std::string* error);

// Writes a palette image of 8 bits per pixel with all 256 entries of palette (768
// components, 8 bits each). On failure returns false with the reason in error.
bool WriteIndexed(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                  const uint8_t* palette, std::string* error);

}  // namespace flicpng

#endif
