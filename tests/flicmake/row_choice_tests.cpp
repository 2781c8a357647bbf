// The fit's choice for one row (lib/flicmake/row_choice.h), in-process, on rows of a few
// pixels whose cheapest way is known: the pixels it writes and the line form's bytes it
// counts for them (a packet's skip and count, a literal's pixels, a run's colour, the
// row's packet count).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/flicmake/row_choice.h"

namespace {

using flicmake::Bytes;

// A palette whose entries show as: 0 black, 1 white, 2 grey 130, 3 grey 101, 4 grey 8.
const Bytes& Palette() {
  static const Bytes palette = [] {
    Bytes p(768, 0);
    const uint8_t six[] = {0, 63, 32, 25, 2};
    for (int e = 0; e < 5; ++e) p[3 * e] = p[3 * e + 1] = p[3 * e + 2] = six[e];
    return p;
  }();
  return palette;
}

// The input's colours: each pixel a grey level.
Bytes Greys(const std::vector<int>& levels) {
  Bytes rgb;
  for (int v : levels) rgb.insert(rgb.end(), 3, static_cast<uint8_t>(v));
  return rgb;
}

TEST(RowChooser, TakesTheCheapestWayThroughTheRow) {
  const struct {
    const char* name;
    Bytes screen, target;
    std::vector<int> input;  // grey levels
    int weight;
    double multiplier;
    Bytes out;
    size_t bytes;  // 0: the row is kept
  } cases[] = {
      {"NothingToMend", {0, 1, 2}, {0, 1, 2}, {0, 255, 130}, 1, 1, {0, 1, 2}, 0},
      // One pixel: a run of one (skip, count, colour) and the packet count.
      {"OnePixel", {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 255, 0, 0}, 1, 1, {0, 1, 0, 0}, 4},
      {"OnePixelNotWorthIt", {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 255, 0, 0}, 1, 1e9, {0, 0, 0, 0}, 0},
      // Ten pixels of one colour: one run, not a literal of ten.
      {"OneColourIsARun", Bytes(10, 0), Bytes(10, 1), std::vector<int>(10, 255), 1, 1, Bytes(10, 1),
       4},
      // A run goes on over a pixel close to its colour (250: white is 5 away, its own
      // target grey 120) rather than break for it.
      {"RunGoesOnOverANearPixel",
       Bytes(9, 0),
       {1, 1, 1, 1, 2, 1, 1, 1, 1},
       {255, 255, 255, 255, 250, 255, 255, 255, 255},
       1,
       100,
       Bytes(9, 1),
       4},
      // Three colours in a row: one literal of three pixels (2 + 3 bytes) is cheaper than
      // two packets; its middle pixel keeps the screen's colour, which is the input's, not
      // the target's.
      {"LiteralKeepsWhatIsCloser", {0, 3, 0}, {1, 1, 2}, {255, 101, 130}, 1, 1000, {1, 3, 2}, 6},
      // An error that stays for 24 frames is worth mending where one of a frame is not.
      {"OneFrameOfSmallError", {0, 0}, {4, 4}, {10, 10}, 1, 200, {0, 0}, 0},
      {"SmallErrorThatStays", {0, 0}, {4, 4}, {10, 10}, 24, 200, {4, 4}, 4},
  };
  const flicmake::ShownPalette palette(Palette());
  flicmake::RowChooser chooser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = static_cast<int>(c.screen.size());
    const Bytes rgb = Greys(c.input);
    const Bytes weight(c.screen.size(), static_cast<uint8_t>(c.weight));
    Bytes out(c.screen.size(), 99);
    const flicmake::RowChoice choice =
        chooser.Choose(width, c.screen.data(), c.target.data(), rgb.data(), weight.data(), palette,
                       c.multiplier, out.data());
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(choice.bytes, c.bytes);
    // A row kept costs its error; a row changed costs less than that.
    double kept = 0;
    for (size_t x = 0; x < out.size(); ++x) {
      const double d = palette.rgb[c.screen[x]][0] - c.input[x];
      kept += 3 * d * d * c.weight;
    }
    EXPECT_DOUBLE_EQ(choice.keptError, kept);
    if (c.bytes == 0) {
      EXPECT_DOUBLE_EQ(choice.cost, kept);
    } else {
      EXPECT_LT(choice.cost, kept);
    }
  }
}

// The line form's packets hold at most 128 pixels of a run and 127 of a literal: longer
// ones are counted as several.
TEST(RowChooser, CountsThePacketsOfLongRowsAsTheLineFormHoldsThem) {
  const flicmake::ShownPalette palette(Palette());
  flicmake::RowChooser chooser;
  const int width = 300;
  const Bytes screen(width, 0), weight(width, 1);
  // One colour: runs of 128, 128 and 44.
  Bytes target(width, 1), out(width);
  Bytes rgb = Greys(std::vector<int>(width, 255));
  flicmake::RowChoice choice = chooser.Choose(width, screen.data(), target.data(), rgb.data(),
                                              weight.data(), palette, 1, out.data());
  EXPECT_EQ(out, target);
  EXPECT_EQ(choice.bytes, 3 * 3 + 1u);
  // White and grey in turn: literals of 127, 127 and 46 pixels.
  std::vector<int> levels;
  for (int x = 0; x < width; ++x) {
    target[x] = static_cast<uint8_t>(1 + x % 2);
    levels.push_back(x % 2 == 0 ? 255 : 130);
  }
  rgb = Greys(levels);
  choice = chooser.Choose(width, screen.data(), target.data(), rgb.data(), weight.data(), palette,
                          1, out.data());
  EXPECT_EQ(out, target);
  EXPECT_EQ(choice.bytes, 3 * 2 + 300 + 1u);
}

}  // namespace
