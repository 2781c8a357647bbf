#include "lib/flicmake/scene_cuts.h"

#include <array>
#include <cstdlib>

namespace flicmake {

namespace {

// The blocks whose means are compared: 16 x 10 of the picture.
constexpr int Columns = 16, Rows = 10;
// The mean difference of the blocks' components (8-bit) from which a frame begins a scene,
// and the fewest frames of a scene (shorter ones belong to the scene before).
constexpr double CutDifference = 40;
constexpr size_t ShortestScene = 8;

}  // namespace

std::vector<size_t> SceneStarts(const Work& work, const std::vector<Bytes>& rgb, uint16_t width,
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
  std::vector<size_t> starts{0};
  for (size_t f = 1; f < rgb.size(); ++f) {
    int64_t difference = 0;
    for (size_t k = 0; k < means[f].size(); ++k)
      difference += std::abs(means[f][k] - means[f - 1][k]);
    const double mean = static_cast<double>(difference) / means[f].size();
    if (mean > CutDifference && f - starts.back() >= ShortestScene) starts.push_back(f);
  }
  return starts;
}

}  // namespace flicmake
