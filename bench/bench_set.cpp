/*
 * Draws the benchmark's animations in memory and hands them to the encoder picture by picture,
 * naming the chunk kind that is to store each one. MadeFiles lists names and function pointers;
 * nothing is drawn until a caller runs an entry's make, which returns the bytes of a finished
 * file. Each generator seeds its own Random with a constant and passes it by reference to the
 * helpers, so the pictures are the same on every run. Adding, removing or reordering a draw
 * changes all that follows it in that file.
 */
#include "bench_set.h"

#include <algorithm>
#include <cstddef>

#include "lib/flicenc/flicenc.h"

namespace bench {
namespace {

using Bytes = std::vector<uint8_t>;
using flicenc::Picture;

struct Random {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after at most 256 steps, so they are dropped; 24
    // bits remain.
    return state >> 8;
  }
  // n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

Bytes RandomPalette(Random& r) {
  Bytes p(flicenc::PaletteBytes);
  for (uint8_t& c : p) c = static_cast<uint8_t>(r.Below(64));
  return p;
}

// A value other than old.
uint8_t Other(Random& r, uint8_t old) { return static_cast<uint8_t>(old + 1 + r.Below(255)); }

// A picture cut into literals and runs of 1 to longest pixels.
void Noise(Random& r, Bytes& picture, uint32_t longest, bool runs) {
  // The inner loop advances i, so each round starts where the last piece ended.
  for (size_t i = 0; i < picture.size();) {
    // Cuts the last piece to what is left: with 10 pixels to go, a drawn length of 30 becomes 10.
    const size_t length = std::min<size_t>(1 + r.Below(longest), picture.size() - i);
    // Without runs the && skips the draw, so the flag also alters the sequence of random numbers.
    const bool run = runs && r.Below(2) == 0;
    const uint8_t value = static_cast<uint8_t>(r.Next());
    for (size_t k = 0; k < length; ++k, ++i)
      picture[i] = run ? value : static_cast<uint8_t>(r.Next());
  }
}

constexpr uint16_t W = 320;
constexpr uint16_t H = 200;

Bytes MakeNoise() {
  Random r{1};
  flicenc::Encoder e(flicenc::FileKind::Flc, W, H, 20);
  Bytes palette = RandomPalette(r);
  Bytes picture(size_t{W} * H);
  for (int frame = 0; frame < 48; ++frame) {
    // Frames 7, 15, 23 and so on are odd, so a new palette comes with an uncompressed picture.
    if (frame % 8 == 7) palette = RandomPalette(r);
    const bool runs = frame % 2 == 0;
    Noise(r, picture, 48, runs);
    e.AddFrame(picture, palette, runs ? Picture::ByteRun : Picture::Copy);
  }
  return e.Finish();
}

Bytes MakeDelta() {
  Random r{2};
  flicenc::Encoder e(flicenc::FileKind::Flc, W, H, 40);
  const Bytes palette = RandomPalette(r);
  Bytes background(size_t{W} * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      background[size_t{W} * y + x] = static_cast<uint8_t>((x / 8 + y / 8) % 16);
  struct Sprite {
    int x, y, dx, dy;
    uint8_t colour;
  };
  std::vector<Sprite> sprites;
  for (int i = 0; i < 8; ++i) {
    // The braces fix the order of the four draws from left to right; as plain function arguments
    // their order would be unspecified.
    sprites.push_back({static_cast<int>(r.Below(W - 24)), static_cast<int>(r.Below(H - 24)),
                       static_cast<int>(r.Below(7)) - 3, static_cast<int>(r.Below(5)) - 2,
                       static_cast<uint8_t>(32 + 16 * i)});
  }
  Bytes picture;
  for (int frame = 0; frame < 200; ++frame) {
    // Starting from the background again erases the sprites at their old places.
    picture = background;
    for (Sprite& s : sprites) {
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          const int dx = x - 12, dy = y - 12;
          // A disc around (12, 12). Row 0 and column 0 of the square stay clear, since 12 * 12 is
          // not below 144.
          if (dx * dx + dy * dy < 144)
            picture[size_t{W} * (s.y + y) + s.x + x] =
                static_cast<uint8_t>(s.colour + (x + y) % 16);
        }
      s.x += s.dx;
      s.y += s.dy;
      // Turns back at the edge and undoes the step that crossed it: 295 + 3 = 298 is past 296, so
      // dx becomes -3 and x 292. The drawing above relies on this to stay inside the picture.
      if (s.x < 0 || s.x > W - 24) s.dx = -s.dx, s.x += 2 * s.dx;
      if (s.y < 0 || s.y > H - 24) s.dy = -s.dy, s.y += 2 * s.dy;
    }
    e.AddFrame(picture, palette, frame == 0 ? Picture::ByteRun : Picture::WordDelta);
  }
  return e.Finish();
}

Bytes MakeLines() {
  Random r{3};
  flicenc::Encoder e(flicenc::FileKind::Fli, W, H, 3);
  const Bytes palette = RandomPalette(r);
  Bytes picture(size_t{W} * H);
  for (int frame = 0; frame < 120; ++frame) {
    for (int y = 0; y < H; ++y) {
      const int band = y / 10;
      // Odd bands stand still. Band 4 moves 1 + 4 % 3 = 2 pixels a frame.
      const int shift = band % 2 == 0 ? frame * (1 + band % 3) : 0;
      for (int x = 0; x < W; ++x) {
        const int u = x + shift;
        // Seven stripe colours, 17 apart, offset by the band; the largest is 6 * 17 + 19 = 121. In
        // band 4 at frame 10, x = 0 gives u = 20, stripe 20 / 7 = 2 and colour 38.
        picture[size_t{W} * y + x] = static_cast<uint8_t>(((u / (3 + band % 5)) % 7) * 17 + band);
      }
    }
    e.AddFrame(picture, palette, frame == 0 ? Picture::ByteRun : Picture::LineDelta);
  }
  return e.Finish();
}

// About 1.9 million pixels a file, at least 16 frames.
int FramesFor(uint16_t width, uint16_t height) {
  // Gives 468 frames at 64x64, 120 at 160x100, 30 at 320x200 and 29 at 256x255.
  return std::clamp(1920000 / (int{width} * height), 16, 480);
}

// Dense deltas: every row changed in spans of span pixels, three or four unchanged
// pixels apart (so that an encoder gains nothing by joining two spans into one packet);
// a span is a literal or, at random, a run (of one value in the line form, of one pixel
// pair in the word form).
Bytes MakeDense(uint16_t width, uint16_t height, int span, bool wordForm, uint32_t seed) {
  Random r{seed};
  flicenc::Encoder e(flicenc::FileKind::Flc, width, height, 40);
  const Bytes palette = RandomPalette(r);
  Bytes picture(size_t{width} * height);
  Noise(r, picture, 16, true);
  e.AddFrame(picture, palette, Picture::ByteRun);
  const int frames = FramesFor(width, height);
  for (int frame = 1; frame < frames; ++frame) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = &picture[size_t{width} * y];
      // The bound keeps whole spans inside the row; the word form also reads row[x + 1], so its
      // span must be at least 2.
      for (int x = static_cast<int>(r.Below(4)); x + span <= width;
           x += span + 3 + static_cast<int>(r.Below(2))) {
        const bool run = r.Below(2) == 0;
        // Other adds 1 to 255 modulo 256, so the pair differs from the pixels it replaces first.
        uint8_t pair[2] = {Other(r, row[x]), 0};
        pair[1] = wordForm ? Other(r, row[x + 1]) : pair[0];
        for (int k = 0; k < span; ++k) {
          const uint8_t value = run ? pair[k % 2] : Other(r, row[x + k]);
          // Further along a run the repeated value can equal the old pixel. Another value is then
          // stored, which breaks the run there but keeps every pixel of the span changed.
          row[x + k] = value == row[x + k] ? Other(r, value) : value;
        }
      }
    }
    e.AddFrame(picture, palette, wordForm ? Picture::WordDelta : Picture::LineDelta);
  }
  return e.Finish();
}

// Every frame a new picture, stored whole. The first is a byte run of runs and literals
// (with its palette, a picture of pure noise would not fit a frame).
Bytes MakeFull(uint16_t width, uint16_t height, bool copy, uint32_t seed) {
  Random r{seed};
  flicenc::Encoder e(flicenc::FileKind::Flc, width, height, 40);
  const Bytes palette = RandomPalette(r);
  Bytes picture(size_t{width} * height);
  const int frames = FramesFor(width, height);
  for (int frame = 0; frame < frames; ++frame) {
    // This condition is the opposite of the one that selects Copy below, so pictures without runs
    // go only into uncompressed chunks.
    Noise(r, picture, 16, !copy || frame == 0);
    e.AddFrame(picture, palette, copy && frame > 0 ? Picture::Copy : Picture::ByteRun);
  }
  return e.Finish();
}

// MadeFile::make takes no arguments, so the size has to be part of the type for these functions to
// fit it.
template <uint16_t Width, uint16_t Height>
struct Sized {
  static Bytes Line1() { return MakeDense(Width, Height, 1, false, 11); }
  static Bytes Line2() { return MakeDense(Width, Height, 2, false, 12); }
  // MakeDense counts spans in pixels, so one word is 2 and two words are 4.
  static Bytes Word1() { return MakeDense(Width, Height, 2, true, 13); }
  static Bytes Word2() { return MakeDense(Width, Height, 4, true, 14); }
  static Bytes ByteRun() { return MakeFull(Width, Height, false, 15); }
  static Bytes Copy() { return MakeFull(Width, Height, true, 16); }

  static void Add(std::vector<MadeFile>& files) {
    const std::string size = std::to_string(Width) + "x" + std::to_string(Height);
    files.push_back({"line1-" + size + ".flc", "line-form deltas, one-pixel spans", Line1});
    files.push_back({"line2-" + size + ".flc", "line-form deltas, two-pixel spans", Line2});
    files.push_back({"word1-" + size + ".flc", "word-form deltas, one-word spans", Word1});
    files.push_back({"word2-" + size + ".flc", "word-form deltas, two-word spans", Word2});
    files.push_back({"byterun-" + size + ".flc", "whole byte-run pictures", ByteRun});
    files.push_back({"copy-" + size + ".flc", "whole uncompressed pictures", Copy});
  }
};

}  // namespace

const std::vector<MadeFile>& MadeFiles() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<MadeFile> files = [] {
    std::vector<MadeFile> f = {
        {"noise.flc", "noise: byte runs and uncompressed pictures", MakeNoise},
        {"delta.flc", "sprites over a still background, word-form deltas", MakeDelta},
        {"lines.fli", "scrolling bands of stripes, line-form deltas", MakeLines},
    };
    Sized<64, 64>::Add(f);
    Sized<160, 100>::Add(f);
    Sized<320, 200>::Add(f);
    Sized<256, 255>::Add(f);
    return f;
  }();
  return files;
}

}  // namespace bench
