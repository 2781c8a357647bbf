// flicmake: palettes. RGB frames are quantised to at most 256 colours of the VGA's 6-bit
// DAC with libimagequant, over all frames together (or scene by scene), and mapped onto
// the palette with or without dithering. Indexed frames whose palettes differ are mapped
// onto one palette when all their colours fit in it, without losing any.
//
// The RGB frames are not held: the colours are counted as the frames are first read, and
// the frames are read again to be mapped, each as it comes.
#ifndef LIB_FLICMAKE_PALETTE_H
#define LIB_FLICMAKE_PALETTE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/parallel.h"

namespace flicmake {

// How often each colour of the DAC (each component taken in the 6 bits it keeps) occurs
// in pictures counted from several threads at once.
class ColourCounter {
 public:
  explicit ColourCounter(unsigned threads);
  // Counts an RGB picture (from any thread).
  void Add(const uint8_t* rgb, size_t pixels);
  // The counts of every colour (once every Add has returned), red in the highest bits.
  std::vector<uint64_t> Counts() const;

 private:
  struct Table {
    std::mutex lock;
    std::vector<uint32_t> counts;  // (a table holds at most 65,535 frames of 65,535 pixels)
  };
  std::vector<std::unique_ptr<Table>> tables_;
};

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

// Quantises the count frames of width x height of rgb, read again (once, or twice for a
// palette per scene). counts are the colours of all of them (the counter's Counts, for one
// palette made of all frames); sceneStarts the frames that begin a scene (a cut: most of the
// picture changes at once), which get their own palette with --palette-per-scene; each such
// palette is put in the order of the one before it, so that colours in both keep their
// index. A step of progress for each frame read.
Error Quantise(const Work& work, const RgbFrames& rgb, size_t count, uint16_t width,
               uint16_t height, const std::vector<uint64_t>& counts,
               const std::vector<size_t>& sceneStarts, const QuantiseOptions& options,
               Quantised* quantised);

// Indexed frames mapped onto one palette, when every colour that their pixels show (in
// the 6 bits kept) fits in 256 entries: each pixel shows the colour it showed. The first
// frame keeps its indices; a colour first seen later takes its own index where that is
// free. Returns false when there are more colours.
bool OnePalette(const Work& work, const IndexedFrames& in, IndexedFrames* out);

// The name of a dither for messages.
const char* DitherName(Dither dither);

}  // namespace flicmake

#endif
