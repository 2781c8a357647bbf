// flicmake: what the parts of the library share. A part that fails returns a lib::Error
// (lib/error/error.h): a message of one line and the status a program ends with for it:
//   1  an input or the length failed (a file, a picture, a video, the length)
//   2  the settings are wrong
//   3  an internal error: the file would not decode as written
#ifndef LIB_FLICMAKE_COMMON_H
#define LIB_FLICMAKE_COMMON_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/error/error.h"
#include "lib/flicenc/flicenc.h"
#include "lib/vga_colour/vga_colour.h"

namespace flicmake {

struct Work;  // (parallel.h)

using flicenc::Bytes;

using lib::Error;
using lib::Failed;
using lib::Internal;
using lib::StatusFailed;
using lib::StatusInternal;
using lib::StatusUsage;

// The largest picture or video frame read (in pixels): larger ones would take more memory
// than a frame is worth. Sizes are checked before anything is allocated for them.
constexpr uint64_t MaxSourcePixels = uint64_t{1} << 26;

// The player's screen.
constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;

// A number with thousands separators: 611,310.
std::string Grouped(uint64_t n);

// "1 frame", "2 frames".
std::string Count(uint64_t n, const char* one, const char* many);

// The colours of a palette (768 components 0-63) as shown, 8 bits a component.
struct ShownPalette {
  int rgb[256][3];
  explicit ShownPalette(const Bytes& palette) {
    for (int e = 0; e < 256; ++e) {
      for (int c = 0; c < 3; ++c) rgb[e][c] = vga_colour::Level8(palette[3 * e + c]);
    }
  }
};
// The fit's estimates of chunks: a line-form chunk's header with its first-row and
// row-count words (each row from the first changed to the last adds a packet count), and
// a palette chunk that changes the palette (its packet count and 768 components).
constexpr size_t LineDeltaChunkBytes = ChunkHeaderSize + 4;
constexpr size_t PaletteChunkBytes = ChunkHeaderSize + 770;

// An 8-bit component as the nearest 6-bit one.
inline uint8_t SixBit(uint8_t v8) { return static_cast<uint8_t>((v8 * 63 + 127) / 255); }

// count indexed pixels as the VGA shows them in palette's colours (768 components 0-63):
// 8-bit RGB, 3 bytes a pixel.
inline void ShownRgb(const uint8_t* pixels, size_t count, const uint8_t* palette, uint8_t* rgb) {
  for (size_t p = 0; p < count; ++p) {
    for (int c = 0; c < 3; ++c) rgb[3 * p + c] = vga_colour::Level8(palette[3 * pixels[p] + c]);
  }
}

// A component of opacity alpha (0-255) over a background component.
inline uint8_t Over(uint8_t c, uint8_t alpha, uint8_t background) {
  return static_cast<uint8_t>((c * alpha + background * (255 - alpha) + 127) / 255);
}
// Pixels of 8-bit RGBA flattened onto the background: 8-bit RGB.
void Flatten(const uint8_t* rgba, size_t pixels, const uint8_t background[3], uint8_t* rgb);

// The frames to encode: indices with a palette of 256 6-bit entries per frame, all of one
// size. Frames that share a palette share its storage.
struct IndexedFrames {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<Bytes> pixels;           // width x height indices per frame
  std::vector<const Bytes*> palettes;  // 768 components 0-63 per frame
  std::vector<std::unique_ptr<Bytes>> paletteStore;

  size_t size() const { return pixels.size(); }
  const Bytes& Palette(size_t frame) const { return *palettes[frame]; }
  // Adds a palette to the store and returns it, for frames to point at.
  const Bytes* Keep(Bytes palette) {
    paletteStore.push_back(std::make_unique<Bytes>(std::move(palette)));
    return paletteStore.back().get();
  }
};

// Frames of 8-bit RGB that can be read again, each time from the first to the last in the
// same order (a video's, or pictures' brought to the screen): what is kept of an input too
// long to hold as such. Read calls each(i, rgb) for frame i = 0, 1, ... (width x height x
// 3 bytes, valid during the call) and ends with the first error, each's own too; every
// reading gives as many frames as the first (an input changed meanwhile is an error). It
// reports no progress; the threads of work it may use to decode.
class RgbFrames {
 public:
  virtual ~RgbFrames() = default;
  virtual Error Read(const Work& work,
                     const std::function<Error(size_t, const Bytes&)>& each) const = 0;
};

}  // namespace flicmake

#endif
