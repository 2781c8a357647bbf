// flicmake's last look at a file before it is written (lib/flicmake/check.h), in-process:
// the file read back by the player's reader must show, frame after frame, the pictures and
// palettes encoded. A file made of other frames than those it is checked against, or cut
// short, is an internal error naming the first frame that differs.
#include <gtest/gtest.h>

#include <string>

#include "lib/flicmake/check.h"
#include "lib/flicmake/encode.h"
#include "tests/test_support.h"

namespace {

using flicmake::Bytes;
using flicmake::Encoded;
using flicmake::IndexedFrames;

// Four frames of 32 x 8: a bar that moves a pixel each frame, over one palette.
IndexedFrames Bars() {
  IndexedFrames f;
  f.width = 32;
  f.height = 8;
  Bytes palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5 % 64);
  const Bytes* shared = f.Keep(palette);
  for (int n = 0; n < 4; ++n) {
    Bytes pixels(size_t{f.width} * f.height, 3);
    for (int y = 0; y < f.height; ++y) pixels[size_t(y) * f.width + 4 + n] = 200;
    f.pixels.push_back(pixels);
    f.palettes.push_back(shared);
  }
  return f;
}

Encoded EncodeAll(const IndexedFrames& frames) {
  flicmake::Plan plan;
  for (size_t i = 0; i < frames.size(); ++i) plan.frames.push_back(i);
  plan.speed = 70;
  plan.period = 8;
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  Encoded e;
  EXPECT_FALSE(
      flicmake::Encode(flicmake::Work{}, frames, plan, flicenc::FileKind::Flc, names, &e));
  return e;
}

std::string Check(const Bytes& file, const Encoded& against) {
  const lib::Error e = flicmake::CheckFile(flicmake::Work{}, file, against,
                                           [](size_t j) { return "input " + std::to_string(j); });
  return e ? std::to_string(e.status) + ": " + e.message : "";
}

TEST(CheckFile, AFileThatShowsOtherFramesIsAnInternalError) {
  EnsureProgramStarted();
  const IndexedFrames frames = Bars();
  const Encoded made = EncodeAll(frames);
  ASSERT_FALSE(made.file.empty());
  EXPECT_EQ(Check(made.file, made), "");

  IndexedFrames otherPixel = Bars();
  otherPixel.pixels[2][100] = 9;
  EXPECT_EQ(Check(made.file, EncodeAll(otherPixel)),
            "3: internal error: frame 3 (input 2) decodes differently");

  IndexedFrames otherColour = Bars();
  Bytes palette = otherColour.Palette(1);
  palette[3 * 200 + 1] ^= 1;
  otherColour.palettes[1] = otherColour.Keep(palette);
  EXPECT_EQ(Check(made.file, EncodeAll(otherColour)),
            "3: internal error: frame 2 (input 1) decodes differently");

  // The file of three frames checked against four.
  IndexedFrames three = Bars();
  three.pixels.pop_back();
  three.palettes.pop_back();
  EXPECT_NE(Check(EncodeAll(three).file, made), "");
}

}  // namespace
