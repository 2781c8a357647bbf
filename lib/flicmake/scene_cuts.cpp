#include "lib/flicmake/scene_cuts.h"

#include <algorithm>
#include <cstdlib>

namespace flicmake {

namespace {

// A frame begins a scene when its change from the frame before (the mean difference of the
// components of their signatures, 8-bit) is CutRatio times the clip's usual change around it, the
// upper quartile of the changes of the Neighbours frames on either side (a few cuts or scrolls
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

std::vector<double> FrameChanges(const std::vector<FrameSignature>& signatures) {
  std::vector<double> changes(signatures.size(), 0);
  for (size_t f = 1; f < signatures.size(); ++f) {
    int64_t difference = 0;
    for (size_t k = 0; k < signatures[f].size(); ++k) {
      difference += std::abs(int{signatures[f][k]} - int{signatures[f - 1][k]});
    }
    changes[f] = static_cast<double>(difference) / signatures[f].size();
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

std::vector<size_t> SceneStarts(const std::vector<FrameSignature>& signatures) {
  return CutsOf(FrameChanges(signatures));
}

}  // namespace flicmake
