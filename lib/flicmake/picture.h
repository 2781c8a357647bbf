// flicmake: PNG pictures of any colour type and bit depth (libpng).
#ifndef LIB_FLICMAKE_PICTURE_H
#define LIB_FLICMAKE_PICTURE_H

#include <cstdint>
#include <string>

#include "lib/flicmake/common.h"

namespace flicmake {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  // Indexed pictures (palette images, and greyscale ones read as indices) keep their
  // indices and palette; all others become 8-bit RGB.
  bool indexed = false;
  Bytes pixels;                 // indexed: width x height indices
  Bytes palette;                // indexed: 768 components, 8 bits each, as the PNG holds them
  unsigned paletteEntries = 0;  // indexed: the entries the PNG gives (0: greyscale indices)
  Bytes rgb;                    // not indexed: width x height x 3, rows top to bottom
};

struct PictureOptions {
  uint8_t background[3] = {0, 0, 0};  // what transparent pixels are flattened onto
  bool greyAsIndices = false;         // greyscale pictures of up to 8 bits are indices
};

// Reads path. 16-bit samples are rounded to 8 bits, greyscale becomes RGB, and alpha
// (an alpha channel or a tRNS chunk, of palette entries too) is flattened onto the
// background. An error names the path and the reason.
Error ReadPicture(const std::string& path, const PictureOptions& options, Picture* picture);

// Whether the bytes begin with the PNG signature.
bool IsPng(const Bytes& start);

}  // namespace flicmake

#endif
