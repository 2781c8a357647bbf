#include "lib/flicmake/scene_cuts.h"

#include <cstdlib>

namespace flicmake {

namespace {

// The mean difference of the blocks' components (8-bit) from which a frame begins a scene,
// and the fewest frames of a scene (shorter ones belong to the scene before).
constexpr double CutDifference = 40;
constexpr size_t ShortestScene = 8;

// The signature of a picture whose pixel at i has the components colour(i).
template <class Colour>
FrameSignature Signature(uint16_t width, uint16_t height, Colour colour) {
  constexpr int Blocks = SignatureColumns * SignatureRows;
  std::array<int64_t, Blocks * 3> sum{};
  std::array<int64_t, Blocks> count{};
  for (uint16_t y = 0; y < height; ++y) {
    const int row = (y * SignatureRows / height) * SignatureColumns;
    for (uint16_t x = 0; x < width; ++x) {
      const int b = row + x * SignatureColumns / width;
      const uint8_t* c = colour(size_t{y} * width + x);
      for (int k = 0; k < 3; ++k) sum[b * 3 + k] += c[k];
      ++count[b];
    }
  }
  FrameSignature s{};
  for (int b = 0; b < Blocks; ++b) {
    for (int k = 0; k < 3; ++k) {
      s[b * 3 + k] = count[b] ? static_cast<uint8_t>(sum[b * 3 + k] / count[b]) : 0;
    }
  }
  return s;
}

}  // namespace

FrameSignature SignatureOf(const uint8_t* rgb, uint16_t width, uint16_t height) {
  return Signature(width, height, [rgb](size_t i) { return rgb + 3 * i; });
}

FrameSignature SignatureOf(const uint8_t* pixels, const Bytes& palette, uint16_t width,
                           uint16_t height) {
  uint8_t shown[256][3];
  for (int e = 0; e < 256; ++e) {
    for (int k = 0; k < 3; ++k) shown[e][k] = vga_colour::Level8(palette[3 * e + k]);
  }
  return Signature(width, height, [&](size_t i) { return shown[pixels[i]]; });
}

std::vector<size_t> SceneStarts(const std::vector<FrameSignature>& signatures) {
  std::vector<size_t> starts{0};
  for (size_t f = 1; f < signatures.size(); ++f) {
    int64_t difference = 0;
    for (size_t k = 0; k < signatures[f].size(); ++k) {
      difference += std::abs(int{signatures[f][k]} - int{signatures[f - 1][k]});
    }
    const double mean = static_cast<double>(difference) / signatures[f].size();
    if (mean > CutDifference && f - starts.back() >= ShortestScene) starts.push_back(f);
  }
  return starts;
}

}  // namespace flicmake
