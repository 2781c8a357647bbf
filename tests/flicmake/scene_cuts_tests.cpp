// The cut detector (lib/flicmake/scene_cuts.h), in-process: on the changes of clips of
// the kinds that fool a fixed threshold (a film whose cuts change its pictures less than
// 40, a terminal whose scrolls change them a lot against its stillness, a clip that moves
// fast throughout, a flash), and on frames drawn here, a cut in a clip that moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lib/flicmake/scene_cuts.h"

namespace {

using flicmake::CutsOf;

// Changes of n frames: base with noise up to spread, then the values given at their frames.
std::vector<double> Changes(size_t n, double base, double spread,
                            std::vector<std::pair<size_t, double>> at, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(0, spread);
  std::vector<double> c(n);
  for (size_t f = 1; f < n; ++f) c[f] = base + noise(rng);
  for (const auto& [f, v] : at) c[f] = v;
  return c;
}

TEST(SceneCuts, CutsAreChangesMuchLargerThanTheClipsAroundThem) {
  std::vector<std::pair<size_t, double>> scrolls;  // a terminal: a row scrolls every 7 frames
  for (size_t f = 7; f < 300; f += 7) scrolls.push_back({f, 7 + f % 5});
  std::vector<std::pair<size_t, double>> lines;  // a line of text every other frame
  for (size_t f = 2; f < 100; f += 2) lines.push_back({f, 17 + f % 5});
  const struct {
    const char* name;
    std::vector<double> changes;
    std::vector<size_t> starts;
  } cases[] = {
      // A film: changes of about 1, its cuts 29 to 39 (a fixed 40 finds none).
      {"Film",
       Changes(270, 0.3, 1.4, {{1, 32.9}, {98, 36.0}, {154, 36.7}, {200, 38.7}}),
       {0, 1, 98, 154, 200}},
      // A shot of 6 frames: a cut at each end.
      {"ShortShot",
       Changes(200, 0.4, 0.6, {{72, 55.9}, {132, 55.3}, {138, 37.6}}),
       {0, 72, 132, 138}},
      {"Terminal", Changes(300, 0.2, 0.1, scrolls), {0}},
      {"LineEveryOtherFrame", Changes(100, 0, 0, lines), {0}},
      // Moving fast throughout: changes of 20 to 30, one of 45 among them.
      {"FastMotion", Changes(200, 20, 10, {{100, 45}}), {0}},
      // A flash of three frames: one cut, at its first.
      {"Flash", Changes(210, 0.4, 0.5, {{200, 47.6}, {201, 48.1}, {202, 48.0}}), {0, 200}},
      // A cut in a clip that moves: 30 against changes of 2 to 3.
      {"CutInMotion", Changes(120, 2, 1, {{60, 30}}), {0, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutsOf(c.changes), c.starts);
  }
}

// Frames drawn here: a texture panning a pixel a frame (its blocks change by about 5),
// then a cut to another texture panning the other way (a change of about 29, under the 40
// of a fixed threshold): the cut is found at its frame and nowhere else.
TEST(SceneCuts, FindsTheCutOfAClipThatMoves) {
  const uint16_t width = 64, height = 40;
  std::vector<flicmake::Bytes> frames;
  for (int f = 0; f < 40; ++f) {
    flicmake::Bytes rgb(size_t{width} * height * 3);
    const bool second = f >= 24;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int u = second ? x + f : x - f + 100;
        const int stripe = ((u / 5) + (y / 7)) % 2;
        const int level = (second ? 120 : 100) + 40 * stripe;
        uint8_t* p = &rgb[(size_t{static_cast<size_t>(y)} * width + x) * 3];
        p[0] = static_cast<uint8_t>(level);
        p[1] = static_cast<uint8_t>(second ? level * 3 / 4 : level / 2 + 30);
        p[2] = static_cast<uint8_t>(second ? level / 2 : level);
      }
    }
    frames.push_back(std::move(rgb));
  }
  std::vector<flicmake::FrameSignature> signatures;
  for (const flicmake::Bytes& rgb : frames) {
    signatures.push_back(flicmake::SignatureOf(rgb.data(), width, height));
  }
  const std::vector<double> changes = flicmake::FrameChanges(signatures);
  EXPECT_LT(changes[24], 40);
  EXPECT_EQ(flicmake::SceneStarts(signatures), (std::vector<size_t>{0, 24}));
}

}  // namespace
