#include "lib/flicmake/scene_cuts.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace flicmake {

namespace {

// The blocks whose means are compared: 16 x 10 of the picture.
constexpr int Columns = 16, Rows = 10;
// A frame begins a scene when its change from the frame before (the mean difference of the
// blocks' 8-bit components) is CutRatio times the clip's usual change around it, the upper
// quartile of the changes of the Neighbours frames on either side (a few cuts or scrolls
// among them do not raise it; a change every other frame does), and at least LeastCut: a
// cut in a clip that barely moves (a film's dialogue: changes of 1, cuts of 30 and more)
// as in one that moves (changes of 5, a cut of 29); while a scrolling terminal (a scroll:
// 5 to 15, all else under 1, or a scroll every other frame) or a clip that moves fast
// throughout has none. A scene after the first has at least ShortestScene frames (a flash
// of a few frames is one cut).
constexpr double CutRatio = 4;
constexpr double LeastCut = 16;
constexpr size_t Neighbours = 12;
constexpr size_t ShortestScene = 4;

}  // namespace

std::vector<double> FrameChanges(const Work& work, const std::vector<Bytes>& rgb, uint16_t width,
                                 uint16_t height) {
  std::vector<std::array<int, Columns * Rows * 3>> means(rgb.size());
  ParallelFor(work.threads, rgb.size(), [&](size_t f) {
    std::array<int64_t, Columns * Rows * 3> sum{};
    std::array<int64_t, Columns * Rows> count{};
    for (uint16_t y = 0; y < height; ++y) {
      for (uint16_t x = 0; x < width; ++x) {
        const int b = (y * Rows / height) * Columns + x * Columns / width;
        const size_t i = (size_t{y} * width + x) * 3;
        for (int c = 0; c < 3; ++c) sum[b * 3 + c] += rgb[f][i + c];
        ++count[b];
      }
    }
    for (int b = 0; b < Columns * Rows; ++b) {
      for (int c = 0; c < 3; ++c) {
        means[f][b * 3 + c] = count[b] ? static_cast<int>(sum[b * 3 + c] / count[b]) : 0;
      }
    }
  });
  std::vector<double> changes(rgb.size(), 0);
  for (size_t f = 1; f < rgb.size(); ++f) {
    int64_t difference = 0;
    for (size_t k = 0; k < means[f].size(); ++k)
      difference += std::abs(means[f][k] - means[f - 1][k]);
    changes[f] = static_cast<double>(difference) / means[f].size();
  }
  return changes;
}

std::vector<size_t> CutsOf(const std::vector<double>& changes) {
  std::vector<size_t> starts{0};
  std::vector<double> around;
  for (size_t f = 1; f < changes.size(); ++f) {
    if (changes[f] < LeastCut || (starts.size() > 1 && f - starts.back() < ShortestScene)) {
      continue;
    }
    around.clear();
    for (size_t g = f > Neighbours ? f - Neighbours : 1; g < changes.size() && g <= f + Neighbours;
         ++g) {
      if (g != f) around.push_back(changes[g]);
    }
    double usual = 0;
    if (!around.empty()) {
      const auto quartile = around.begin() + around.size() * 3 / 4;
      std::nth_element(around.begin(), quartile, around.end());
      usual = *quartile;
    }
    if (changes[f] >= CutRatio * usual) starts.push_back(f);
  }
  return starts;
}

std::vector<size_t> SceneStarts(const Work& work, const std::vector<Bytes>& rgb, uint16_t width,
                                uint16_t height) {
  return CutsOf(FrameChanges(work, rgb, width, height));
}

}  // namespace flicmake
