// flicpng: the one writer of the indexed PNG pictures that the host programs write
// (flicdump --png, and the screenshots of the player and flicview), through libpng's
// simplified API. flicmake reads pictures of every kind with its own reader
// (tools/flicmake/picture.h).
#ifndef LIB_FLICPNG_FLICPNG_H
#define LIB_FLICPNG_FLICPNG_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/error/error.h"

namespace flicpng {

// Writes a palette image of 8 bits per pixel, width x height bytes of pixels row by row,
// with all 256 entries of palette (768 components, 8 bits each, red, green, blue): into
// *png; into the file at path, through safe_write (so that a failure leaves no picture
// half-written there; program names its temporary file, and the error names the path);
// or into f (left open; the error gives the reason alone).
lib::Error EncodeIndexed(uint32_t width, uint32_t height, const uint8_t* pixels,
                         const uint8_t* palette, std::vector<uint8_t>* png);
lib::Error WriteIndexed(const std::string& path, uint32_t width, uint32_t height,
                        const uint8_t* pixels, const uint8_t* palette, const char* program);
lib::Error WriteIndexed(std::FILE* f, uint32_t width, uint32_t height, const uint8_t* pixels,
                        const uint8_t* palette);

// The 8-bit palette of 256 DAC registers (768 values of 6 bits, the low 6 bits of each
// taken) as the VGA and DOSBox show them: each value at its level (vga_colour::Level8).
void VgaPalette(const uint8_t* dac, uint8_t* palette);

}  // namespace flicpng

#endif
