/*
 * Measures how far two interleaved RGB buffers differ, over their bytes or over the luma of
 * overlapping windows. Each loop takes its bounds from a or from width and height, so b must be at
 * least as long.
 */
#include "tests/tools/picture_quality.h"

#include <cstddef>

double MeanSquaredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double squared = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const double d = double(a[k]) - b[k];
    squared += d * d;
  }
  return a.empty() ? 0 : squared / a.size();
}

double LumaSsim(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width,
                int height) {
  auto luma = [](const std::vector<uint8_t>& rgb, size_t p) {
    return 0.299 * rgb[3 * p] + 0.587 * rgb[3 * p + 1] + 0.114 * rgb[3 * p + 2];
  };
  // 6.5025 and 58.5225 keep the quotient finite: two black windows give c1 * c2 / (c1 * c2) = 1.
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  int windows = 0;
  // A width of 16 gives windows at x = 0, 4 and 8.
  for (int y = 0; y + 8 <= height; y += 4) {
    for (int x = 0; x + 8 <= width; x += 4) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int v = y; v < y + 8; ++v) {
        for (int u = x; u < x + 8; ++u) {
          const size_t p = size_t(v) * width + u;
          const double la = luma(a, p), lb = luma(b, p);
          sa += la, sb += lb, saa += la * la, sbb += lb * lb, sab += la * lb;
        }
      }
      // Sample statistics from the running sums, hence the division by 63.
      const double n = 64, ma = sa / n, mb = sb / n;
      const double va = (saa - n * ma * ma) / (n - 1), vb = (sbb - n * mb * mb) / (n - 1),
                   cov = (sab - n * ma * mb) / (n - 1);
      total += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
    }
  }
  return windows > 0 ? total / windows : 1;
}
