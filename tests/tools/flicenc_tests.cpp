// The FLI/FLC encoder: every frame it writes must decode back to the picture and palette
// it was given, and the committed sample animation must be what make_sample builds.
//
// The files are checked by a strict decoder of this test's own (each payload consumed to
// its last byte, no packet past its row, every field in range) and by the program's
// reader through flicdump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/flicenc/flicenc.h"
#include "platform/hosted/fnv1a.h"
#include "tests/test_support.h"

namespace {

using flicenc::Bytes;
using flicenc::Encoder;
using flicenc::FileKind;
using flicenc::Picture;

struct Frame {
  Bytes pixels;
  Bytes palette;  // 768 components 0-63
};

struct Decoded {
  uint16_t magic = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t speed = 0;
  std::vector<Frame> frames;
  std::vector<std::vector<uint16_t>> chunkTypes;  // per frame
};

// A strict decoder: any byte out of place throws std::runtime_error naming it.
class StrictDecoder {
 public:
  explicit StrictDecoder(const Bytes& file) : file_(file) {}

  Decoded Decode() {
    Decoded d;
    Need(0, 128, "file header");
    if (U32(0) != file_.size()) Fail("header size differs from the file length");
    d.magic = U16(4);
    if (d.magic != 0xAF11 && d.magic != 0xAF12) Fail("bad magic");
    const uint16_t frames = U16(6);
    d.width = U16(8);
    d.height = U16(10);
    if (U16(12) != 8) Fail("depth is not 8");
    d.speed = U32(16);
    for (size_t i = 20; i < 128; ++i) {
      if (file_[i] != 0) Fail("reserved header byte not zero");
    }
    width_ = d.width;
    height_ = d.height;
    picture_.assign(size_t{width_} * height_, 0xA5);  // no frame may rely on this
    palette_.assign(768, 0xEE);
    size_t at = 128;
    for (uint16_t f = 0; f < frames; ++f) {
      Need(at, 16, "frame header");
      const uint32_t size = U32(at);
      if (U16(at + 4) != 0xF1FA) Fail("frame type is not 0xF1FA");
      const uint16_t chunks = U16(at + 6);
      for (size_t i = at + 8; i < at + 16; ++i) {
        if (file_[i] != 0) Fail("reserved frame header byte not zero");
      }
      if (size < 16 || size - 16 > 65534) Fail("frame data size out of range");
      Need(at, size, "frame");
      cursor_ = at + 16;
      const size_t end = at + size;
      std::vector<uint16_t> types;
      for (uint16_t c = 0; c < chunks; ++c) {
        const size_t chunkAt = cursor_;
        if (chunkAt + 6 > end) Fail("chunk header past the frame");
        const uint32_t chunkSize = U32(chunkAt);
        const uint16_t type = U16(chunkAt + 4);
        if (chunkSize < 6 || chunkAt + chunkSize > end) Fail("chunk size out of range");
        cursor_ = chunkAt + 6;
        chunkEnd_ = chunkAt + chunkSize;
        DecodeChunk(type, chunkSize - 6, d.magic == 0xAF12);
        if (cursor_ != chunkEnd_) Fail("chunk payload not consumed exactly");
        types.push_back(type);
      }
      // Frames are even: one zero byte follows the last chunk of a frame that would be odd.
      if (size % 2 != 0) Fail("frame of odd length");
      const bool padded = (cursor_ - at) % 2 != 0;
      if (cursor_ + padded != end) Fail("frame size differs from its chunks");
      if (padded && file_[cursor_] != 0) Fail("pad byte not zero");
      if (f == 0 && (types.empty() || types.back() == 13)) Fail("first frame has no picture");
      d.frames.push_back(Frame{picture_, palette_});
      d.chunkTypes.push_back(types);
      at = end;
    }
    if (at != file_.size()) Fail("bytes after the last frame");
    return d;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " (near byte " + std::to_string(cursor_) + ")");
  }
  void Need(size_t at, size_t n, const char* what) const {
    if (at + n > file_.size()) Fail(std::string(what) + " past the end of the file");
  }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(file_[at] | file_[at + 1] << 8); }
  uint32_t U32(size_t at) const { return U16(at) | uint32_t{U16(at + 2)} << 16; }
  uint8_t Byte() {
    if (cursor_ >= chunkEnd_) Fail("payload read past its chunk");
    return file_[cursor_++];
  }
  uint16_t Word() {
    const uint8_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }
  void Put(size_t row, size_t x, uint8_t v) {
    if (x >= width_) Fail("packet runs past its row");
    picture_[row * width_ + x] = v;
  }

  void DecodeChunk(uint16_t type, uint32_t payload, bool flc) {
    switch (type) {
      case 4:
      case 11: {
        if ((type == 4) != flc) Fail("palette chunk type does not match the file kind");
        const uint16_t packets = Word();
        size_t index = 0;
        for (uint16_t p = 0; p < packets; ++p) {
          index += Byte();
          size_t count = Byte();
          if (count == 0) count = 256;
          if (index + count > 256) Fail("palette packet past entry 255");
          for (size_t i = 3 * index; i < 3 * (index + count); ++i) {
            const uint8_t v = Byte();
            if (!flc && v > 63) Fail("6-bit component above 63");
            palette_[i] = flc ? v >> 2 : v;
          }
          index += count;
        }
        break;
      }
      case 12: {
        const uint16_t first = Word();
        const uint16_t lines = Word();
        if (size_t{first} + lines > height_) Fail("line delta past the last row");
        for (size_t row = first; row < size_t{first} + lines; ++row) {
          const uint8_t packets = Byte();
          size_t x = 0;
          for (uint8_t p = 0; p < packets; ++p) {
            x += Byte();
            const int8_t size = static_cast<int8_t>(Byte());
            if (size > 0) {
              for (int i = 0; i < size; ++i) Put(row, x++, Byte());
            } else {
              const uint8_t v = Byte();
              for (int i = 0; i < -size; ++i) Put(row, x++, v);
            }
          }
        }
        break;
      }
      case 7: {
        const uint16_t lines = Word();
        size_t row = 0;
        for (uint16_t l = 0; l < lines; ++l) {
          uint16_t word = Word();
          while (word > 0x3FFF) {
            if (word >= 0xC000) {
              row += 0x10000u - word;
            } else if (word >= 0x8000) {
              if (row >= height_) Fail("last-pixel word below the last row");
              Put(row, width_ - 1, static_cast<uint8_t>(word));
            } else {
              Fail("control word 0x4000-0x7FFF");
            }
            word = Word();
          }
          if (row >= height_) Fail("word delta past the last row");
          size_t x = 0;
          for (uint16_t p = 0; p < word; ++p) {
            x += Byte();
            const int8_t size = static_cast<int8_t>(Byte());
            if (size > 0) {
              for (int i = 0; i < 2 * size; ++i) Put(row, x++, Byte());
            } else {
              const uint8_t a = Byte();
              const uint8_t b = Byte();
              for (int i = 0; i < -size; ++i) {
                Put(row, x++, a);
                Put(row, x++, b);
              }
            }
          }
          ++row;
        }
        break;
      }
      case 13:
        std::fill(picture_.begin(), picture_.end(), 0);
        break;
      case 15:
        for (size_t row = 0; row < height_; ++row) {
          const uint8_t packets = Byte();
          size_t x = 0;
          for (uint8_t p = 0; p < packets; ++p) {
            const int8_t size = static_cast<int8_t>(Byte());
            if (size < 0) {
              for (int i = 0; i < -size; ++i) Put(row, x++, Byte());
            } else {
              const uint8_t v = Byte();
              for (int i = 0; i < size; ++i) Put(row, x++, v);
            }
          }
          if (x != width_) Fail("byte-run row does not cover its row");
        }
        break;
      case 16:
        if (payload != picture_.size()) Fail("copy chunk is not one whole picture");
        for (auto& v : picture_) v = Byte();
        break;
      default:
        Fail("unexpected chunk type " + std::to_string(type));
    }
  }

  const Bytes& file_;
  size_t cursor_ = 0;
  size_t chunkEnd_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  Bytes picture_;
  Bytes palette_;
};

Decoded DecodeStrictly(const Bytes& file) { return StrictDecoder(file).Decode(); }

// Frames as the program's reader decodes them: flicdump prints one line per frame,
// "number picture-hash palette-hash", then "end" and the number of frames.
std::vector<std::string> DumpWithReader(const Bytes& file) {
  TempDir dir;
  const std::string path = dir.File("anim.flc");
  WriteBytes(path, file);
  const std::string out = dir.File("dump.txt");
  const std::string command =
      std::string("'") + BIN_DIR + "/flicdump' '" + path + "' > '" + out + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes text = ReadBytes(out);
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::vector<std::string> result;
  for (std::string line; std::getline(lines, line);) result.push_back(line);
  if (result.empty() || result.back().rfind("end ", 0) != 0) {
    ADD_FAILURE() << "flicdump output does not end with \"end N\"";
    return result;
  }
  EXPECT_EQ(result.back(), "end " + std::to_string(result.size() - 1));
  result.pop_back();
  return result;
}

std::string DumpLine(size_t number, const Frame& frame) {
  return std::to_string(number) + " " + HashHex(Fnv1a64(frame.pixels.data(), frame.pixels.size())) +
         " " + HashHex(Fnv1a64(frame.palette.data(), frame.palette.size()));
}

// Encodes the frames, every one after the first as request asks, decodes the file both
// ways, and checks every frame.
Bytes RoundTrip(FileKind kind, uint16_t width, uint16_t height, const std::vector<Frame>& frames,
                Picture request = Picture::Auto) {
  Encoder encoder(kind, width, height, kind == FileKind::Flc ? 70 : 5);
  for (const Frame& f : frames) {
    const bool first = encoder.Frames().empty();
    const Picture picture =
        encoder.AddFrame(f.pixels, f.palette, first ? Picture::Auto : request).picture;
    if (!first && request != Picture::Auto) {
      EXPECT_EQ(picture, request) << "frame " << encoder.Frames().size();
    }
  }
  const Bytes file = encoder.Finish();
  Decoded decoded;
  try {
    decoded = DecodeStrictly(file);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return file;
  }
  EXPECT_EQ(decoded.width, width);
  EXPECT_EQ(decoded.height, height);
  EXPECT_EQ(decoded.magic, kind == FileKind::Flc ? 0xAF12 : 0xAF11);
  EXPECT_EQ(decoded.speed, kind == FileKind::Flc ? 70u : 5u);
  EXPECT_EQ(decoded.frames.size(), frames.size());
  for (size_t i = 0; i < frames.size() && i < decoded.frames.size(); ++i) {
    EXPECT_EQ(decoded.frames[i].pixels, frames[i].pixels) << "picture of frame " << i + 1;
    EXPECT_EQ(decoded.frames[i].palette, frames[i].palette) << "palette of frame " << i + 1;
  }
  const std::vector<std::string> dump = DumpWithReader(file);
  EXPECT_EQ(dump.size(), frames.size());
  for (size_t i = 0; i < frames.size() && i < dump.size(); ++i) {
    EXPECT_EQ(dump[i], DumpLine(i + 1, frames[i])) << "program's reader, frame " << i + 1;
  }
  return file;
}

// Pictures and palettes made from a fixed seed.
class Maker {
 public:
  explicit Maker(uint32_t seed) : random_(seed) {}
  uint32_t Next(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
  Bytes Noise(size_t n, uint32_t colours) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(Next(colours));
    return b;
  }
  Bytes Palette() { return Noise(768, 64); }
  // Rectangles of random colours: a picture with runs, as drawings have.
  Bytes Boxes(uint16_t width, uint16_t height, int boxes) {
    Bytes b(size_t{width} * height, static_cast<uint8_t>(Next(256)));
    for (int i = 0; i < boxes; ++i) Box(b, width, height);
    return b;
  }
  void Box(Bytes& b, uint16_t width, uint16_t height) {
    const uint32_t x = Next(width), y = Next(height);
    const uint32_t w = 1 + Next(width - x), h = 1 + Next(height - y);
    const uint8_t v = static_cast<uint8_t>(Next(256));
    for (uint32_t r = y; r < y + h; ++r) {
      for (uint32_t c = x; c < x + w; ++c) b[r * width + c] = v;
    }
  }
  void Sprinkle(Bytes& b, int pixels) {
    for (int i = 0; i < pixels; ++i)
      b[Next(static_cast<uint32_t>(b.size()))] = static_cast<uint8_t>(Next(256));
  }

 private:
  std::mt19937 random_;
};

// A sequence with every kind of change: full new pictures, small and large deltas,
// scattered pixels, palette-only frames, repeated and black frames.
std::vector<Frame> MixedSequence(uint16_t width, uint16_t height, uint32_t seed) {
  Maker m(seed);
  const size_t n = size_t{width} * height;
  std::vector<Frame> frames;
  Frame f{m.Boxes(width, height, 6), m.Palette()};
  frames.push_back(f);
  f.pixels = m.Noise(n, 256);  // a full change of random pixels
  frames.push_back(f);
  m.Sprinkle(f.pixels, 3);  // a few pixels
  frames.push_back(f);
  for (int i = 0; i < 3; ++i) {  // moving boxes
    m.Box(f.pixels, width, height);
    frames.push_back(f);
  }
  f.palette[3 * 7] = static_cast<uint8_t>((f.palette[3 * 7] + 1) % 64);  // palette only
  for (int c = 3 * 250; c < 768; ++c) f.palette[c] = static_cast<uint8_t>(m.Next(64));
  frames.push_back(f);
  frames.push_back(f);    // unchanged
  f.pixels.assign(n, 0);  // black
  frames.push_back(f);
  f.pixels = m.Boxes(width, height, 3);  // a new picture and a new palette at once
  f.palette = m.Palette();
  frames.push_back(f);
  for (size_t x = 0; x < width; x += 2) f.pixels[(n - width) + x] ^= 0x55;  // sparse row
  f.pixels[0] ^= 1;
  frames.push_back(f);
  for (size_t y = 0; y < height; y += 3) f.pixels[y * width + width - 1] ^= 0x0F;  // last column
  frames.push_back(f);
  return frames;
}

TEST(FlicEncoder, MixedSequencesDecodeFrameByFrame) {
  struct Case {
    FileKind kind;
    uint16_t width;
    uint16_t height;
  };
  const Case cases[] = {
      {FileKind::Flc, 320, 200}, {FileKind::Fli, 320, 200}, {FileKind::Flc, 1, 1},
      {FileKind::Fli, 1, 9},     {FileKind::Flc, 2, 3},     {FileKind::Flc, 17, 5},
      {FileKind::Fli, 33, 31},   {FileKind::Flc, 321, 7},   {FileKind::Fli, 1000, 13},
      {FileKind::Flc, 4000, 3},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                 (c.kind == FileKind::Flc ? " FLC" : " FLI"));
    RoundTrip(c.kind, c.width, c.height, MixedSequence(c.width, c.height, seed++));
  }
}

// Each picture kind on its own, even where a smaller one exists, on pictures that push
// its limits: rows of noise, long runs, rows wider than a skip or a packet count reaches.
TEST(FlicEncoder, EveryPictureKindDecodes) {
  const Picture kinds[] = {Picture::LineDelta, Picture::WordDelta, Picture::ByteRun, Picture::Copy};
  struct Size {
    uint16_t width;
    uint16_t height;
  };
  const Size sizes[] = {{320, 200}, {3, 3}, {1, 4}, {255, 2}, {257, 2}, {2047, 2}};
  uint32_t seed = 100;
  for (Picture kind : kinds) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(std::string(flicenc::PictureName(kind)) + " " + std::to_string(s.width) + " x " +
                   std::to_string(s.height));
      Maker m(seed++);
      const size_t n = size_t{s.width} * s.height;
      std::vector<Frame> frames;
      Frame f{m.Boxes(s.width, s.height, 4), m.Palette()};
      frames.push_back(f);
      f.pixels = m.Noise(n, 256);
      frames.push_back(f);
      f.pixels = m.Noise(n, 2);  // short runs everywhere
      frames.push_back(f);
      for (size_t i = 0; i < n; i += 2) f.pixels[i] = static_cast<uint8_t>(m.Next(256));
      frames.push_back(f);  // every other pixel changed
      f.pixels[0] ^= 0xFF;  // only the two ends of the picture
      f.pixels[n - 1] ^= 0xFF;
      frames.push_back(f);
      f.pixels.assign(n, 9);  // one colour
      frames.push_back(f);
      // Patterns whose cheapest cover needs more packets than a row may hold: every
      // fourth pixel changed, and runs of three.
      for (size_t i = 0; i < n; i += 4) f.pixels[i] = static_cast<uint8_t>(1 + m.Next(255));
      frames.push_back(f);
      for (size_t i = 0; i < n; ++i) f.pixels[i] = static_cast<uint8_t>(i / 3 % 2 * 7);
      frames.push_back(f);
      RoundTrip(FileKind::Flc, s.width, s.height, frames, kind);
    }
  }
}

// A changed pixel at every distance from the start of its row, up to beyond three
// skips: long gaps are crossed by packets that only carry the position.
TEST(FlicEncoder, LongSkipsReachEveryPixel) {
  constexpr uint16_t width = 1100;
  std::vector<Frame> frames;
  Frame f{Bytes(width, 0), Bytes(768, 0)};
  frames.push_back(f);
  for (size_t x = 200; x < width; ++x) {
    f.pixels[x] ^= 0x5A;
    frames.push_back(f);
  }
  for (Picture kind : {Picture::LineDelta, Picture::WordDelta}) {
    SCOPED_TRACE(flicenc::PictureName(kind));
    RoundTrip(FileKind::Flc, width, 1, frames, kind);
  }
}

// The smallest kind wins: a few changed pixels make a delta of a few bytes, an unchanged
// picture no chunk, a palette change a palette chunk with the changed entries only.
TEST(FlicEncoder, SmallChangesMakeSmallFrames) {
  Maker m(7);
  Bytes pixels = m.Boxes(320, 200, 10);
  Bytes palette = m.Palette();
  Encoder encoder(FileKind::Flc, 320, 200, 70);
  const auto& first = encoder.AddFrame(pixels, palette);
  EXPECT_TRUE(first.picture == Picture::ByteRun || first.picture == Picture::Copy);
  EXPECT_TRUE(first.palette);

  pixels[45 * 320 + 123] ^= 1;
  auto info = encoder.AddFrame(pixels, palette);
  // frame header, chunk header, first line, line count, packet count, skip, size, pixel
  EXPECT_EQ(info.picture, Picture::LineDelta);
  EXPECT_FALSE(info.palette);
  EXPECT_EQ(info.frameBytes, 16u + 6u + 8u);

  info = encoder.AddFrame(pixels, palette);
  EXPECT_EQ(info.picture, Picture::None);
  EXPECT_FALSE(info.palette);
  EXPECT_EQ(info.frameBytes, 16u);

  palette[3 * 5] ^= 1;
  palette[3 * 200 + 1] ^= 1;
  palette[3 * 202 + 2] ^= 1;
  palette[3 * 201] ^= 1;
  info = encoder.AddFrame(pixels, palette);
  EXPECT_EQ(info.picture, Picture::None);
  EXPECT_TRUE(info.palette);
  // packet count, then (skip 5, count 1, one entry) and (skip 194, count 3, three entries)
  EXPECT_EQ(info.frameBytes, 16u + 6u + 2u + 5u + 11u);

  // Rows far apart: the word form skips them in one word, the line form pays per row.
  pixels[2 * 320 + 10] ^= 1;
  pixels[190 * 320 + 11] ^= 1;
  info = encoder.AddFrame(pixels, palette);
  EXPECT_EQ(info.picture, Picture::WordDelta);
  EXPECT_LT(info.frameBytes, 16u + 6u + 30u);

  pixels.assign(pixels.size(), 0);
  info = encoder.AddFrame(pixels, palette);
  EXPECT_EQ(info.picture, Picture::Black);
  EXPECT_EQ(info.frameBytes, 16u + 6u);

  const Bytes file = encoder.Finish();
  const Decoded d = DecodeStrictly(file);
  ASSERT_EQ(d.frames.size(), 6u);
  EXPECT_EQ(d.frames[5].pixels, pixels);
  EXPECT_EQ(d.frames[5].palette, palette);
}

TEST(FlicEncoder, HeaderAndPaletteComponentsFollowTheFileKind) {
  Bytes pixels(6, 1);
  Bytes palette(768, 0);
  palette[0] = 63;
  palette[1] = 1;
  palette[2] = 32;
  for (FileKind kind : {FileKind::Flc, FileKind::Fli}) {
    Encoder encoder(kind, 3, 2, 1234);
    encoder.AddFrame(pixels, palette);
    const Bytes file = encoder.Finish();
    // header, frame header, palette chunk header, packet count, skip, count 0 (all 256)
    const size_t at = 128 + 16 + 6 + 2 + 2;
    ASSERT_GT(file.size(), at + 3);
    EXPECT_EQ(file[4] | file[5] << 8, kind == FileKind::Flc ? 0xAF12 : 0xAF11);
    EXPECT_EQ(file[6] | file[7] << 8, 1);
    EXPECT_EQ(file[16] | file[17] << 8, 1234);
    EXPECT_EQ(file[at - 2], 0);
    EXPECT_EQ(file[at - 1], 0);
    if (kind == FileKind::Flc) {
      EXPECT_EQ(file[at + 0], 0xFF);
      EXPECT_EQ(file[at + 1], 0x04);
      EXPECT_EQ(file[at + 2], 0x82);
    } else {
      EXPECT_EQ(file[at + 0], 63);
      EXPECT_EQ(file[at + 1], 1);
      EXPECT_EQ(file[at + 2], 32);
    }
  }
}

TEST(FlicEncoder, RefusesWhatThePlayerCannotShow) {
  EXPECT_THROW(Encoder(FileKind::Flc, 320, 205, 70), std::invalid_argument);
  EXPECT_THROW(Encoder(FileKind::Flc, 0, 10, 70), std::invalid_argument);
  Encoder encoder(FileKind::Flc, 4, 4, 70);
  Bytes palette(768, 0);
  Bytes black(16, 0);
  EXPECT_THROW(encoder.AddFrame(black, palette, Picture::Black), std::invalid_argument);
  EXPECT_THROW(encoder.AddFrame(black, palette, Picture::LineDelta), std::invalid_argument);
  EXPECT_THROW(encoder.AddFrame(Bytes(15, 0), palette), std::invalid_argument);
  palette[100] = 64;
  EXPECT_THROW(encoder.AddFrame(black, palette), std::invalid_argument);
  palette[100] = 63;
  encoder.AddFrame(black, palette);
  EXPECT_THROW(encoder.AddFrame(Bytes(16, 1), palette, Picture::Black), std::invalid_argument);
  EXPECT_EQ(encoder.Frames().size(), 1u);

  // A full picture of noise with a new palette is more than one frame may hold.
  Maker m(3);
  Encoder big(FileKind::Flc, 255, 257, 70);
  const Bytes noise = m.Noise(255 * 257, 256), noisePalette = m.Palette();
  EXPECT_THROW(big.AddFrame(noise, noisePalette), std::length_error);

  // EncodeFrame, which programs call from several threads, throws nothing: the same
  // refusals come back as the frame's error.
  const struct {
    const char* name;
    uint16_t width, height;
    const Bytes& pixels;
    uint8_t paletteEntry;
    std::string error;
  } refusals[] = {
      {"TooLarge", 255, 257, noise, 0, "more than the player reads"},
      {"PictureSize", 320, 205, noise, 0, "320 x 205 pixels is not supported"},
      {"Component", 4, 4, black, 64, "a palette component above 63"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    Bytes p = noisePalette;
    p[7] = r.paletteEntry != 0 ? r.paletteEntry : p[7];
    const flicenc::EncodedFrame frame =
        flicenc::EncodeFrame(FileKind::Flc, r.width, r.height, nullptr, nullptr, r.pixels.data(),
                             p.data(), true, Picture::Auto);
    EXPECT_NE(frame.error.find(r.error), std::string::npos) << frame.error;
    EXPECT_TRUE(frame.bytes.empty());
  }
}

// The committed sample is what make_sample writes, byte for byte, and it uses every
// chunk kind the player decodes.
TEST(FlicSample, CommittedFileIsReproduced) {
  TempDir dir;
  const std::string out = dir.File("vkr.lib");
  const std::string command = std::string("'") + BIN_DIR + "/make_sample' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes made = ReadBytes(out);
  const Bytes committed = ReadBytes(std::string(SOURCE_DIR) + "/gameres/vkr.lib");
  ASSERT_EQ(made.size(), committed.size());
  EXPECT_TRUE(made == committed);

  const Decoded d = DecodeStrictly(made);
  EXPECT_EQ(d.magic, 0xAF12);
  EXPECT_EQ(d.width, 320);
  EXPECT_EQ(d.height, 200);
  EXPECT_GE(d.frames.size() * ((d.speed / 10 + 1) * 10), 20000u);  // at least 20 s
  bool seen[17] = {};
  bool paletteOnly = false;
  for (const auto& types : d.chunkTypes) {
    for (uint16_t t : types) seen[t] = true;
    paletteOnly = paletteOnly || (types.size() == 1 && types[0] == 4);
  }
  for (int t : {4, 7, 12, 13, 15, 16}) EXPECT_TRUE(seen[t]) << "chunk type " << t;
  EXPECT_TRUE(paletteOnly);

  const std::vector<std::string> dump = DumpWithReader(made);
  ASSERT_EQ(dump.size(), d.frames.size());
  for (size_t i = 0; i < d.frames.size(); ++i) {
    EXPECT_EQ(dump[i], DumpLine(i + 1, d.frames[i])) << "frame " << i + 1;
  }
}

}  // namespace
