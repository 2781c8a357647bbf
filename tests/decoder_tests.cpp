// The chunk decoders, run on payloads in memory: what they store, where they stop
// reading, and how data outside the format is clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "flic/flic_animation.h"
#include "tests/flic_builder.h"

namespace {

// Create hands out a picture and palette full of zeros, so a decoder that wrongly stored zeros
// could not be told from one that stored nothing. Filling with this value first makes such writes
// show.
constexpr uint8_t Untouched = 0xEE;  // what every pixel and palette byte holds before a test

// Bytes to expect at one offset of the picture or palette; all others stay Untouched.
struct Span {
  // Counted in bytes from the start: y * width + x in the picture, three times the entry number in
  // the palette. Entry 5 is at offset 15.
  uint32_t offset;
  std::vector<uint8_t> bytes;
};

// Spans are copied in order, so a later one wins where two overlap. The copy has no bounds check:
// offset plus length must stay within size.
std::vector<uint8_t> Expected(size_t size, const std::vector<Span>& spans) {
  std::vector<uint8_t> out(size, Untouched);
  for (const Span& s : spans) std::copy(s.bytes.begin(), s.bytes.end(), out.begin() + s.offset);
  return out;
}

std::vector<uint8_t> Same(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// Names the instances of a table after their case.
struct CaseName {
  // GoogleTest takes the returned string as part of the test's name, so each name in a table has
  // to be unique and made of letters and digits, without spaces or dashes.
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& i) const {
    return i.param.name;
  }
};

class DecoderTest : public ::testing::Test {
 protected:
  // The pointer may be null here, since the dense test destroys its animations itself and clears
  // the member.
  void TearDown() override { FlicAnimation::Destroy(animation_); }

  // Replaces animation_ without destroying the one before, so a test that calls this twice has to
  // call Destroy in between. The check is an EXPECT because GoogleTest's ASSERT macros return
  // without a value, which a function returning a reference cannot do.
  FlicAnimation& Make(uint16_t width, uint16_t height) {
    animation_ = FlicAnimation::Create(width, height, 1, 0);
    EXPECT_NE(animation_, nullptr);
    // The product is formed in 32 bits, since two uint16_t would be promoted to int and could
    // overflow it. The narrowing back loses nothing for a picture that Create accepts, which has
    // at most 65,535 pixels.
    FarFill(animation_->frameBuffer, Untouched, static_cast<uint16_t>(uint32_t{width} * height));
    std::memset(animation_->palette, Untouched, sizeof animation_->palette);
    return *animation_;
  }

  // Makes payload the frame's data, as NextFrame leaves it before the first chunk.
  void Feed(const Bytes& payload) {
    // The fixture keeps its own copy because frameData points straight into it: callers pass
    // temporaries, which are gone before the decoder runs. The next Feed replaces the bytes, so an
    // earlier frameData must not be used after it.
    data_ = payload.data();
    animation_->frameData =
        data_.empty() ? FarNull() : FarFromNear(data_.data(), static_cast<uint16_t>(data_.size()));
    // The full length goes in here, while the far pointer above is made with a 16-bit size. The
    // two agree only for payloads of up to 65,535 bytes. Picture, palette and their flags are left
    // alone, so a test can feed several payloads and see their effects add up.
    animation_->frameDataLength = static_cast<uint32_t>(data_.size());
    animation_->readCursor = 0;
    animation_->overrun = false;
  }

  std::vector<uint8_t> Picture() const {
    std::vector<uint8_t> out(animation_->PictureBytes());
    // The 16-bit count is enough because Create refuses pictures above 65,535 pixels.
    FarCopyToNear(out.data(), animation_->frameBuffer, static_cast<uint16_t>(out.size()));
    return out;
  }

  std::vector<uint8_t> Palette() const {
    return std::vector<uint8_t>(animation_->palette, animation_->palette + PaletteBytes);
  }

  FlicAnimation* animation_ = nullptr;
  std::vector<uint8_t> data_;
};

// --- Palette ---------------------------------------------------------------------------

struct ColorCase {
  std::string name;
  // 1 makes the decoder divide each colour byte by 4, 2 makes it store the byte as it was read.
  int16_t paletteMode;
  Bytes payload;
  std::vector<Span> palette;  // expected bytes of the palette
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class DecodeColorTest : public DecoderTest, public ::testing::WithParamInterface<ColorCase> {};

// The cursor is compared with the payload's full size, so colours that are dropped still have to
// be read past. paletteChanged is expected to be 1 even for a payload of no packets, and neither
// the picture nor pictureReady may be touched by a colour chunk.
TEST_P(DecodeColorTest, StoresNamedEntriesAndConsumesThePayload) {
  const ColorCase& c = GetParam();
  FlicAnimation& a = Make(4, 4);
  a.paletteMode = c.paletteMode;
  Feed(c.payload);
  a.DecodeColor();
  EXPECT_EQ(Palette(), Expected(PaletteBytes, c.palette));
  EXPECT_EQ(a.readCursor, static_cast<int32_t>(c.payload.size()));
  EXPECT_FALSE(a.overrun);
  EXPECT_EQ(a.paletteChanged, 1);
  EXPECT_EQ(Picture(), Same(16, Untouched));
  EXPECT_EQ(a.pictureReady, 0);
}

// The division by 4 of mode 1, which brings 0 to 255 down to 0 to 63: 0xFF gives 0x3F, 0x03 gives
// 0 and 0x80 gives 0x20.
std::vector<uint8_t> Shifted(const Bytes& b) {
  std::vector<uint8_t> out;
  for (uint8_t v : b.data()) out.push_back(static_cast<uint8_t>(v >> 2));
  return out;
}

// A packet is written as skip, count, colours, and skips count from the entry after the last
// packet. In SkipsBetweenPackets two colours fill entries 0 and 1, then a skip of 3 leads to entry
// 5, byte 15. PacketPastEntry255 starts at entry 250, so 6 of its 10 colours fit: 18 bytes at
// offset 750. In Count256FromEntry1 the last of 256 colours has no entry, which leaves 765 bytes.
// SkipsBeyondThePalette fills entry 255, then skips from 256 to 511, where its second colour is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeColorTest,
    ::testing::Values(
        ColorCase{"NoPackets", 2, PalettePayload({}), {}},
        ColorCase{
            "CountZeroMeans256", 2, PalettePayload({{0, 0, Ramp(768)}}), {{0, Ramp(768).data()}}},
        ColorCase{"SkipsBetweenPackets",
                  2,
                  PalettePayload({{0, 2, Bytes{1, 2, 3, 4, 5, 6}}, {3, 1, Bytes{7, 8, 9}}}),
                  {{0, {1, 2, 3, 4, 5, 6}}, {15, {7, 8, 9}}}},
        ColorCase{"Mode1DividesBy4",
                  1,
                  PalettePayload({{0, 1, Bytes{0xFF, 0x03, 0x80}}}),
                  {{0, {0x3F, 0x00, 0x20}}}},
        ColorCase{"Mode2StoresAsRead",
                  2,
                  PalettePayload({{0, 1, Bytes{0xFF, 0x03, 0x80}}}),
                  {{0, {0xFF, 0x03, 0x80}}}},
        ColorCase{
            "Mode1ScalesAll256", 1, PalettePayload({{0, 0, Ramp(768)}}), {{0, Shifted(Ramp(768))}}},
        // Outside the format: colours past entry 255 are consumed and dropped.
        ColorCase{"PacketPastEntry255",
                  2,
                  PalettePayload({{250, 10, Ramp(30)}, {0, 2, Ramp(6)}}),
                  {{750, std::vector<uint8_t>(Ramp(18).data())}}},
        ColorCase{"Count256FromEntry1",
                  1,
                  PalettePayload({{1, 0, Ramp(768)}}),
                  {{3, std::vector<uint8_t>(Shifted(Ramp(765)))}}},
        ColorCase{"SkipsBeyondThePalette",
                  2,
                  PalettePayload({{255, 1, Bytes{1, 2, 3}}, {255, 1, Bytes{4, 5, 6}}}),
                  {{765, {1, 2, 3}}}}),
    CaseName());

// --- Deltas ----------------------------------------------------------------------------

struct DeltaCase {
  std::string name;
  // Handed to DecodeDelta as it is: 0 selects the line form with byte-sized units, 1 the word form
  // with two-byte units.
  int16_t wordForm;
  uint16_t width, height;
  Bytes payload;
  std::vector<Span> picture;
};
void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.name; }

class DecodeDeltaTest : public DecoderTest, public ::testing::WithParamInterface<DeltaCase> {};

// One body serves both forms. The cursor has to reach the payload's end even where pixels are
// clipped, since a decoder that stopped reading at the picture's edge would leave the next chunk
// to start in the wrong place. pictureReady is expected even when no pixel changed.
TEST_P(DecodeDeltaTest, ChangesOnlyNamedPixelsAndConsumesThePayload) {
  const DeltaCase& c = GetParam();
  FlicAnimation& a = Make(c.width, c.height);
  Feed(c.payload);
  a.DecodeDelta(c.wordForm);
  EXPECT_EQ(Picture(), Expected(uint32_t{c.width} * c.height, c.picture));
  EXPECT_EQ(a.readCursor, static_cast<int32_t>(c.payload.size()));
  EXPECT_FALSE(a.overrun);
  EXPECT_EQ(a.pictureReady, 1);
  EXPECT_EQ(Palette(), Same(PaletteBytes, Untouched));
}

// Line form: first line, line count, then per line a packet count and packets.
Bytes Line(uint16_t first, uint16_t lines) { return Bytes().U16(first).U16(lines); }

INSTANTIATE_TEST_SUITE_P(
    LineForm, DecodeDeltaTest,
    ::testing::Values(
        DeltaCase{"FirstLineAndSkip",
                  0,
                  8,
                  4,
                  Line(2, 1).U8(2).U8(3).U8(2).U8(0xAA).U8(0xBB).U8(1).U8(0xFF).U8(0x11),
                  {{19, {0xAA, 0xBB}}, {22, {0x11}}}},
        DeltaCase{"EmptyLineStillMovesDown",
                  0,
                  8,
                  4,
                  Line(0, 2).U8(0).U8(1).U8(0).U8(1).U8(0xCC),
                  {{8, {0xCC}}}},
        DeltaCase{"Run128",
                  0,
                  130,
                  2,
                  Line(1, 1).U8(1).U8(1).U8(0x80).U8(0x5A),
                  {{131, Same(128, 0x5A)}}},
        DeltaCase{"RunOfZeroConsumesItsByte",
                  0,
                  8,
                  2,
                  Line(0, 1).U8(2).U8(0).U8(0).U8(0x77).U8(1).U8(1).U8(0x66),
                  {{1, {0x66}}}},
        DeltaCase{"PacketsRunPastTheRowEnd",
                  0,
                  4,
                  3,
                  Line(0, 2).U8(1).U8(2).U8(0xFD).U8(9).U8(0),
                  {{2, {9, 9, 9}}}},
        // Outside the format: clipped at the end of the picture, the rest still read.
        DeltaCase{"OnePixelPastTheLastRow",
                  0,
                  4,
                  2,
                  Line(1, 1).U8(2).U8(0).U8(5).U8(1).U8(2).U8(3).U8(4).U8(5).U8(9).U8(0xFF).U8(7),
                  {{4, {1, 2, 3, 4}}}},
        DeltaCase{"FirstLineBeyondThePicture",
                  0,
                  4,
                  2,
                  Line(0xFFFF, 2).U8(1).U8(0).U8(0x81).U8(1).U8(1).U8(200).U8(2).U8(1).U8(2),
                  {}}),
    CaseName());

// Word form: line count, then per line control words and packets.
Bytes Words(std::initializer_list<uint16_t> words) {
  // Words are stored low byte first, as the 0x6655 in Skip16384Rows shows: its run lands as 0x55,
  // 0x66.
  Bytes b;
  for (uint16_t w : words) b.U16(w);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    WordForm, DecodeDeltaTest,
    ::testing::Values(
        DeltaCase{"SkipOneRow",
                  1,
                  8,
                  4,
                  Words({1, 0xFFFF, 1}).U8(0).U8(1).U8(0x11).U8(0x22),
                  {{8, {0x11, 0x22}}}},
        DeltaCase{"SkipTwoRows",
                  1,
                  8,
                  4,
                  Words({1, 0xFFFE, 1}).U8(0).U8(1).U8(0x11).U8(0x22),
                  {{16, {0x11, 0x22}}}},
        DeltaCase{"Skip16384Rows",
                  1,
                  2,
                  16390,
                  Words({1, 0xC000, 1}).U8(0).U8(0xFF).U16(0x6655),
                  {{32768, {0x55, 0x66}}}},
        DeltaCase{"LastPixelThenPackets",
                  1,
                  8,
                  4,
                  Words({2, 0x8077, 0}).Append(Words({0xFFFF, 0x8042, 1})).U8(4).U8(1).U8(1).U8(2),
                  {{7, {0x77}}, {20, {1, 2}}, {23, {0x42}}}},
        DeltaCase{"LastPixelOfValueZero", 1, 8, 1, Words({1, 0x8000, 0}), {{7, {0}}}},
        DeltaCase{"PacketsOverwriteTheLastPixel",
                  1,
                  8,
                  1,
                  Words({1, 0x8077, 1}).U8(6).U8(1).U8(0x99).U8(0xAA),
                  {{6, {0x99, 0xAA}}}},
        DeltaCase{"Words4000To7FFFDoNothing",
                  1,
                  8,
                  4,
                  Words({1, 0x4000, 0x7FFF, 0x5555, 1}).U8(0).U8(1).U8(3).U8(4),
                  {{0, {3, 4}}}},
        DeltaCase{"RunKeepsByteOrder",
                  1,
                  8,
                  1,
                  Words({1, 2}).U8(1).U8(0xFE).U8(0x12).U8(0x34).U8(2).U8(0).U8(9).U8(9),
                  {{1, {0x12, 0x34, 0x12, 0x34}}}},
        DeltaCase{"SkipIsInPixels", 1, 8, 1, Words({1, 1}).U8(3).U8(1).U8(5).U8(6), {{3, {5, 6}}}},
        DeltaCase{"LiteralsAreWords",
                  1,
                  8,
                  1,
                  Words({1, 1}).U8(0).U8(2).U8(1).U8(2).U8(3).U8(4),
                  {{0, {1, 2, 3, 4}}}},
        DeltaCase{"ControlWordsAreNoLines",
                  1,
                  8,
                  4,
                  Words({2, 0xFFFF, 0, 1}).U8(0).U8(1).U8(7).U8(8),
                  {{16, {7, 8}}}},
        // Outside the format.
        DeltaCase{"RunClippedAtAnOddEnd",
                  1,
                  8,
                  2,
                  Words({1, 1}).U8(15).U8(0xFF).U8(0xAB).U8(0xCD),
                  {{15, {0xAB}}}},
        DeltaCase{"HugeRowSkips",
                  1,
                  8,
                  2,
                  Words({2, 0xC000, 0xC000, 0xC000, 0xC000, 1})
                      .U8(0)
                      .U8(1)
                      .U8(1)
                      .U8(1)
                      .U16(0xC000)
                      .U16(0x8001)
                      .U16(0),
                  {}},
        // 65,538 rows of 65,535 pixels come to 65,534 modulo 2^32: held at the end, not wrapped.
        DeltaCase{"RowSkipsDoNotWrapAround",
                  1,
                  65535,
                  1,
                  Words({1, 0xC000, 0xC000, 0xC000, 0xC000, 0xFFFE, 1}).U8(0).U8(0xFF).U16(0x0909),
                  {}},
        // Rows skipped to the end of a picture one pixel wide: the last-pixel word that
        // follows names the pixel just past it.
        DeltaCase{"LastPixelPastTheEnd", 1, 1, 2, Words({1, 0xFFFE, 0x8055, 0}), {}},
        DeltaCase{"LiteralsPastTheEnd",
                  1,
                  4,
                  2,
                  Words({1, 0xFFFF, 1}).U8(2).U8(3).Fill(6, 0x44),
                  {{6, {0x44, 0x44}}}}),
    CaseName());

// Dense deltas over a whole picture, against a plain model of the format that stores
// pixel by pixel and drops those past the picture's end. The packets are of every skip
// and size, the largest often, so that they go through each way the decoder has (groups
// of packets through windows tested once, single packets, packets with windows of their
// own size, the careful way near the end of the data and of the picture, where the last
// lines run past it); an access outside a window's bound would stop the program.
class DenseDelta {
 public:
  // The seed alone decides the payload, so the seed and size in a failure's trace are enough to
  // produce the same case again.
  DenseDelta(bool wordForm, uint32_t seed) : wordForm_(wordForm), state_(seed) {}

  // A payload for a picture of width x height, and what the model makes of it.
  Bytes Make(uint16_t width, uint16_t height, std::vector<uint8_t>& picture) {
    // Doubles as the value at which rowOffset is held, so that rows below the picture are dropped
    // by Store instead of growing without bound.
    const uint32_t size = uint32_t{width} * height;
    const uint32_t unit = wordForm_ ? 2 : 1;
    Bytes b;
    uint32_t rowOffset = 0;
    // There are as many lines as rows, so in the word form each row skip pushes the last lines
    // further below the picture. This is where the clipped packets come from, besides those that
    // run over the end of the last row.
    const uint16_t lines = height;
    if (!wordForm_) b.U16(0);
    b.U16(lines);
    for (uint16_t line = 0; line < lines; ++line) {
      if (wordForm_) {
        // Control words now and then: a row skip of one, the last pixel, a word of no effect.
        while (Below(8) == 0) {
          const uint32_t kind = Below(3);
          // The ranges keep the three kinds apart: 0x8000 with a random low byte stays below
          // 0xC000, where row skips begin, and 0x4000 plus at most 0x3FFF stays below 0x8000.
          const uint16_t word = kind == 0   ? 0xFFFF
                                : kind == 1 ? static_cast<uint16_t>(0x8000 | Below(256))
                                            : static_cast<uint16_t>(0x4000 + Below(0x4000));
          b.U16(word);
          if (kind == 0) {
            rowOffset = std::min(rowOffset + width, size);
          } else if (kind == 1) {
            // With rowOffset held at size, this index is past the end and Store drops it. The cast
            // keeps the low byte of the control word, which is the pixel's value.
            Store(picture, rowOffset + width - 1, static_cast<uint8_t>(word));
          }
        }
      }
      // A quarter of the lines get 0 to 2 packets, the others 2 to 15. That mixes empty and short
      // lines with ones long enough for groups of packets.
      const uint32_t packets = Below(4) == 0 ? Below(3) : 2 + Below(14);
      if (wordForm_) {
        b.U16(static_cast<uint16_t>(packets));
      } else {
        b.U8(static_cast<uint8_t>(packets));
      }
      uint32_t position = rowOffset;
      for (uint32_t p = 0; p < packets; ++p) {
        // One skip in six is the largest, a quarter of the rest are any byte, and the others are 0
        // to 3, which keeps many packets close together.
        const uint32_t skip = Below(6) == 0 ? 255 : Below(4) == 0 ? Below(256) : Below(4);
        const uint32_t pick = Below(10);
        // The two extremes, 127 and -128, get a tenth each, a tenth are any signed byte, and the
        // rest lie from -2 to 2, so that a size of 0 comes up often. Held in 32 bits, -128 can be
        // negated to 128, which a signed byte could not hold.
        const int32_t units = pick == 0   ? 127
                              : pick == 1 ? -128
                              : pick == 2 ? static_cast<int32_t>(Below(256)) - 128
                                          : static_cast<int32_t>(Below(5)) - 2;
        b.U8(static_cast<uint8_t>(skip)).U8(static_cast<uint8_t>(units));
        // The skip is not multiplied by unit, as it counts pixels in both forms.
        position += skip;
        // Zero belongs to the other branch: like a run, it is followed by one unit of value bytes,
        // though no pixel is stored.
        if (units > 0) {
          for (uint32_t k = 0; k < static_cast<uint32_t>(units) * unit; ++k) {
            const uint8_t v = static_cast<uint8_t>(Below(256));
            b.U8(v);
            Store(picture, position + k, v);
          }
          position += static_cast<uint32_t>(units) * unit;
        } else {
          // Both values are drawn in either form, but the line form writes only the first. Braces
          // fix the order of the two calls, so the sequence does not depend on the compiler.
          uint8_t value[2] = {static_cast<uint8_t>(Below(256)), static_cast<uint8_t>(Below(256))};
          for (uint32_t k = 0; k < unit; ++k) b.U8(value[k]);
          for (uint32_t k = 0; k < static_cast<uint32_t>(-units) * unit; ++k) {
            // In the word form the run alternates its two bytes, starting with the first one
            // wherever the run begins, at an odd offset too.
            Store(picture, position + k, value[k % unit]);
          }
          position += static_cast<uint32_t>(-units) * unit;
        }
      }
      // The next line starts from rowOffset and not from position, so packets that ran over the
      // row's end do not shift it.
      rowOffset = std::min(rowOffset + width, size);
    }
    return b;
  }

 private:
  static void Store(std::vector<uint8_t>& picture, uint32_t at, uint8_t v) {
    if (at < picture.size()) picture[at] = v;
  }
  // A linear congruential generator, with the arithmetic modulo 2^32. The low bits of such a
  // generator repeat after short periods, so they are shifted out before the remainder is taken. n
  // must not be 0.
  uint32_t Below(uint32_t n) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % n;
  }

  bool wordForm_;
  uint32_t state_;
};

TEST_F(DecoderTest, DenseDeltasMatchAPixelByPixelModel) {
  struct Case {
    uint16_t width, height;
  };
  for (int16_t wordForm : {0, 1}) {
    for (const Case& c : {Case{320, 200}, Case{64, 64}, Case{600, 7}}) {
      for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "word form " << wordForm << ", " << c.width << " x "
                                        << c.height << ", seed " << seed);
        FlicAnimation& a = Make(c.width, c.height);
        std::vector<uint8_t> expected(uint32_t{c.width} * c.height, Untouched);
        const Bytes payload = DenseDelta(wordForm != 0, seed).Make(c.width, c.height, expected);
        // Feed passes the size on as 16 bits, so a longer payload would be cut without notice. If
        // this stops the test, TearDown still frees the animation.
        ASSERT_LT(payload.size(), 65535u);
        Feed(payload);
        a.DecodeDelta(wordForm);
        EXPECT_EQ(Picture(), expected);
        EXPECT_EQ(a.readCursor, static_cast<int32_t>(payload.size()));
        EXPECT_FALSE(a.overrun);
        // Make will overwrite the pointer in the next round, so the animation is freed here.
        // Clearing the member keeps TearDown from freeing the last one twice.
        FlicAnimation::Destroy(animation_);
        animation_ = nullptr;
      }
    }
  }
}

// --- Byte run --------------------------------------------------------------------------

struct ByteRunCase {
  std::string name;
  uint16_t width, height;
  Bytes payload;
  std::vector<Span> picture;
};
void PrintTo(const ByteRunCase& c, std::ostream* os) { *os << c.name; }

class DecodeByteRunTest : public DecoderTest, public ::testing::WithParamInterface<ByteRunCase> {};

// A row ends when its packet count is used up, not when its width is filled. Pixels that no packet
// reached therefore keep their old value.
TEST_P(DecodeByteRunTest, DecodesEveryRowAndConsumesThePayload) {
  const ByteRunCase& c = GetParam();
  FlicAnimation& a = Make(c.width, c.height);
  Feed(c.payload);
  a.DecodeByteRun();
  EXPECT_EQ(Picture(), Expected(uint32_t{c.width} * c.height, c.picture));
  EXPECT_EQ(a.readCursor, static_cast<int32_t>(c.payload.size()));
  EXPECT_FALSE(a.overrun);
  EXPECT_EQ(a.pictureReady, 1);
}

// Each row is a packet count, then packets of a signed size and data, with the signs the other way
// round from the deltas: positive for a run, negative for literals. In RunsLiteralsAndEmptyRow the
// second row has three packets: 0xFE for two literals, a run of 0 that still takes its byte 0x55,
// and a run of one 9, which lands at offset 6. RunPastTheEnd starts in row 1 at offset 4, so 4 of
// its 127 pixels fit, and the 128 literals after it are read and dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeByteRunTest,
    ::testing::Values(
        ByteRunCase{"RunsLiteralsAndEmptyRow",
                    4,
                    3,
                    Bytes{1, 4, 7}.Append(Bytes{3, 0xFE, 0xAB, 0xCD, 0, 0x55, 1, 9}).U8(0),
                    {{0, {7, 7, 7, 7}}, {4, {0xAB, 0xCD, 9}}}},
        ByteRunCase{
            "Literals128", 130, 1, Bytes{1, 0x80}.Append(Ramp(128)), {{0, Ramp(128).data()}}},
        ByteRunCase{
            "RowPacketCountDecides", 4, 2, Bytes{1, 2, 5, 1, 1, 6}, {{0, {5, 5}}, {4, {6}}}},
        ByteRunCase{"RunIntoTheNextRow", 4, 2, Bytes{1, 6, 1, 0}, {{0, Same(6, 1)}}},
        // Outside the format: clipped at the end of the picture.
        ByteRunCase{"RunPastTheEnd",
                    4,
                    2,
                    Bytes{0, 2, 0x7F, 3, 0x80}.Append(Ramp(128)),
                    {{4, Same(4, 3)}}}),
    CaseName());

// --- Copy and black --------------------------------------------------------------------

struct CopyCase {
  std::string name;
  uint16_t width, height;
  uint32_t count;
  // Kept apart from count, so that a case can ask for less or more than the frame holds.
  size_t dataBytes;
  uint32_t storedBytes;  // the first storedBytes of the data land at the picture's start
  bool overrun;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class DecodeCopyTest : public DecoderTest, public ::testing::WithParamInterface<CopyCase> {};

// The cursor is checked only without an overrun, because a failed read does not move it and where
// it stops is then no matter of count. pictureReady is expected in every case, with a count of 0
// and after an overrun too.
TEST_P(DecodeCopyTest, FillsRowsFromTheTopLeft) {
  const CopyCase& c = GetParam();
  FlicAnimation& a = Make(c.width, c.height);
  const Bytes data = Ramp(c.dataBytes);
  Feed(data);
  a.DecodeCopy(c.count);
  EXPECT_EQ(Picture(), Expected(uint32_t{c.width} * c.height,
                                {{0, std::vector<uint8_t>(data.data().begin(),
                                                          data.data().begin() + c.storedBytes)}}));
  EXPECT_EQ(a.overrun, c.overrun);
  if (!c.overrun) {
    EXPECT_EQ(a.readCursor, static_cast<int32_t>(c.count));
  }
  EXPECT_EQ(a.pictureReady, 1);
}

// PartRows puts 250 bytes into rows of 100: two full ones and half of the third. AboveThePicture
// stores 8 bytes and still reads the 4 left over. HugeCount fills the picture's 64,000 bytes and
// then overruns, as just 100 bytes remain. In ShortData two rows of 4 use 8 of the 9 bytes; the
// third row cannot be read whole, so the ninth byte is not stored.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeCopyTest,
                         ::testing::Values(CopyCase{"CountZero", 100, 3, 0, 10, 0, false},
                                           CopyCase{"PartRows", 100, 4, 250, 250, 250, false},
                                           CopyCase{"WholePicture", 7, 3, 21, 21, 21, false},
                                           CopyCase{"AboveThePicture", 4, 2, 12, 12, 8, false},
                                           // What a chunk size below 6 hands over.
                                           CopyCase{"HugeCount", 320, 200, 0xFFFFFFFEu, 64100,
                                                    64000, true},
                                           CopyCase{"ShortData", 4, 3, 12, 9, 8, true}),
                         CaseName());

// Black differs from the other picture decoders in leaving pictureReady at 0. The three bytes fed
// are there to show that the cursor does not move.
TEST_F(DecoderTest, BlackClearsThePictureWithoutReadingOrMarkingIt) {
  FlicAnimation& a = Make(320, 200);
  Feed(Bytes{1, 2, 3});
  a.DecodeBlack();
  EXPECT_EQ(Picture(), Same(64000, 0));
  EXPECT_EQ(a.readCursor, 0);
  EXPECT_EQ(a.pictureReady, 0);
}

// --- Reading past the frame's data ---------------------------------------------------

TEST_F(DecoderTest, ReadChunkDataNeverReadsPastTheFramesData) {
  FlicAnimation& a = Make(4, 1);
  Feed(Bytes{1, 2, 3, 4, 5});
  uint8_t out[4] = {0, 0, 0, 0};
  a.ReadChunkData(FarFromNear(out, 2), 2);
  EXPECT_EQ(a.readCursor, 2);
  // A null destination skips: the cursor moves on by the count and nothing is copied.
  a.ReadChunkData(FarNull(), 1);
  EXPECT_EQ(a.readCursor, 3);
  // Two bytes are left, so 3 is the smallest count that fails. The huge ones catch a check written
  // as cursor plus count: in 32 bits 3 + 0xFFFFFFFF wraps to 2, which looks as if it fits. Feed
  // clears the overrun of the round before, and a failed read has to leave the cursor at 3.
  for (uint32_t count : {3u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    Feed(Bytes{1, 2, 3, 4, 5});
    a.readCursor = 3;
    a.ReadChunkData(FarFromNear(out, 4), count);
    EXPECT_TRUE(a.overrun) << count;
    EXPECT_EQ(a.readCursor, 3) << count;
  }
  // Once overrun, even a read that would fit delivers nothing.
  out[0] = 0;
  a.ReadChunkData(FarFromNear(out, 1), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(a.readCursor, 3);

  // With no data frameData is null. Reading nothing from it is no overrun, reading one byte is.
  Feed(Bytes{});
  a.ReadChunkData(FarNull(), 0);
  EXPECT_FALSE(a.overrun);
  a.ReadChunkData(FarNull(), 1);
  EXPECT_TRUE(a.overrun);
}

// A payload cut short stops each decoder at the cut; nothing read before it is lost and
// nothing is made up after it.
TEST_F(DecoderTest, TruncatedPayloadsStopTheDecoders) {
  FlicAnimation& a = Make(8, 2);
  a.paletteMode = 1;
  Feed(PalettePayload({{0, 1, Bytes{4, 8, 12}}, {0, 2, Bytes{0xFC, 0xFC, 0xFC}}}));
  a.DecodeColor();
  EXPECT_TRUE(a.overrun);
  EXPECT_EQ(Palette(), Expected(PaletteBytes, {{0, {1, 2, 3}}}));
  EXPECT_EQ(a.paletteChanged, 1);
  // Cut short in the colours past entry 255: the entries that exist are stored, and
  // divided like any others.
  Feed(PalettePayload({{250, 10, Ramp(21)}}));
  a.DecodeColor();
  EXPECT_TRUE(a.overrun);
  EXPECT_EQ(Palette(), Expected(PaletteBytes, {{0, {1, 2, 3}}, {750, Shifted(Ramp(18))}}));

  Feed(Line(0, 2).U8(1).U8(0).U8(2).U8(1).U8(2).U8(1).U8(0).U8(3).U8(5));
  a.DecodeDelta(0);
  EXPECT_TRUE(a.overrun);
  EXPECT_EQ(Picture(), Expected(16, {{0, {1, 2}}}));

  Feed(Line(0, 1).U8(1).U8(2).U8(0xFD));  // the run's value is not there
  a.DecodeDelta(0);
  EXPECT_TRUE(a.overrun);
  EXPECT_EQ(Picture(), Expected(16, {{0, {1, 2}}}));

  Feed(Words({1, 1}).U8(0).U8(0xFF).U8(9));  // the run's word is cut in half
  a.DecodeDelta(1);
  EXPECT_TRUE(a.overrun);
  EXPECT_EQ(Picture(), Expected(16, {{0, {1, 2}}}));

  Feed(Bytes{1, 0x04, 7});  // the row run's value is there, the next row is not
  a.DecodeByteRun();
  EXPECT_TRUE(a.overrun);
  EXPECT_EQ(Picture(), Expected(16, {{0, {7, 7, 7, 7}}}));
}

// The largest packet count of the word form, 0x3FFF, is a count and no control word. Its
// packets could not fit a frame's data, so the data ends after the first, which is stored.
TEST_F(DecoderTest, WordFormPacketCountsReach3FFF) {
  FlicAnimation& a = Make(8, 1);
  Feed(Words({1, 0x3FFF}).U8(3).U8(1).U8(5).U8(6));
  a.DecodeDelta(1);
  EXPECT_EQ(Picture(), Expected(8, {{3, {5, 6}}}));
  EXPECT_TRUE(a.overrun);
}

// --- Creation --------------------------------------------------------------------------

TEST(FlicAnimationCreate, RefusesPicturesItCannotHold) {
  struct Case {
    uint16_t width, height;
    bool created;
  };
  // 65,535 pixels is the limit, the most a 16-bit count can hold; 256 x 256 is one more. The
  // product of 65535 x 65535 has low 16 bits of 1, so a size check on a truncated product would
  // let it through.
  for (const Case& c :
       {Case{320, 200, true}, Case{65535, 1, true}, Case{1, 1, true}, Case{256, 256, false},
        Case{65535, 65535, false}, Case{0, 200, false}, Case{320, 0, false}}) {
    FlicAnimation* a = FlicAnimation::Create(c.width, c.height, 3, 70);
    EXPECT_EQ(a != nullptr, c.created) << c.width << "x" << c.height;
    if (a != nullptr) {
      EXPECT_EQ(a->PictureBytes(), uint32_t{c.width} * c.height);
      EXPECT_EQ(a->frameCount, 3);
      EXPECT_EQ(a->speed, 70);
      // The fields are joined with OR, so the result is 0 only if each of them is 0.
      EXPECT_EQ(a->currentFrame | a->paletteMode | a->busy | a->pictureReady | a->paletteChanged |
                    a->fileSlot,
                0);
      // Starts as ones, so the zeros compared below can only have come from the frame buffer.
      std::vector<uint8_t> picture(a->PictureBytes(), 1);
      FarCopyToNear(picture.data(), a->frameBuffer, static_cast<uint16_t>(picture.size()));
      EXPECT_EQ(picture, Same(picture.size(), 0));
      EXPECT_EQ(std::vector<uint8_t>(a->palette, a->palette + PaletteBytes), Same(PaletteBytes, 0));
    }
    // Also reached with null, for the sizes that were refused.
    FlicAnimation::Destroy(a);
  }
}

// The animation of a file, as the player makes it from the header: FLC palettes are
// divided by 4 (palette mode 1), FLI ones taken as they are (2); the speed in
// milliseconds; bound to the file's slot.
TEST(FlicAnimationCreate, ForAFileTakesTheHeadersKindAndTheSlot) {
  FlicHeader h{};
  h.frames = 9;
  h.width = 32;
  h.height = 20;
  h.speed = 5;
  for (uint16_t magic : {FliMagic, FlcMagic}) {
    SCOPED_TRACE(magic);
    h.magic = magic;
    FlicAnimation* a = FlicAnimation::ForFile(h, 17);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->paletteMode, magic == FlcMagic ? 1 : 2);
    EXPECT_EQ(a->fileSlot, 17);
    EXPECT_EQ(a->speed, magic == FlcMagic ? 5 : 71);
    EXPECT_EQ(a->frameCount, 9);
    EXPECT_EQ(a->PictureBytes(), 640u);
    FlicAnimation::Destroy(a);
  }
}

}  // namespace
