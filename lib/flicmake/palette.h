// flicmake: palettes. RGB frames are quantised to at most 256 colours of the VGA's 6-bit
// DAC with libimagequant, over all frames together (or scene by scene), and mapped onto
// the palette with or without dithering. Indexed frames whose palettes differ are mapped
// onto one palette when all their colours fit in it, without losing any.
#ifndef LIB_FLICMAKE_PALETTE_H
#define LIB_FLICMAKE_PALETTE_H

#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/parallel.h"

namespace flicmake {

struct QuantiseOptions {
  Dither dither = Dither::Ordered;
  bool perScene = false;         // a palette for every scene instead of one for all frames
  const Bytes* fixed = nullptr;  // a palette given (768 components 0-63): no quantising
  unsigned fixedEntries = 256;   // the entries of it that may be used
};

struct Quantised {
  IndexedFrames frames;
  size_t scenes = 1;   // palettes made
  size_t colours = 0;  // entries used, in all palettes together
};

// Quantises frames of width x height RGB pixels. Frames that begin a scene (a cut: most
// of the picture changes at once) get their own palette with --palette-per-scene; each
// such palette is put in the order of the one before it, so that colours in both keep
// their index.
Error Quantise(const Work& work, const std::vector<Bytes>& rgb, uint16_t width, uint16_t height,
               const QuantiseOptions& options, Quantised* quantised);

// Indexed frames mapped onto one palette, when every colour that their pixels show (in
// the 6 bits kept) fits in 256 entries: each pixel shows the colour it showed. The first
// frame keeps its indices; a colour first seen later takes its own index where that is
// free. Returns false when there are more colours.
bool OnePalette(const Work& work, const IndexedFrames& in, IndexedFrames* out);

// The name of a dither for messages.
const char* DitherName(Dither dither);

}  // namespace flicmake

#endif
