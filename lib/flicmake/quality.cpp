#include "lib/flicmake/quality.h"

#include <algorithm>
#include <cmath>

#include "lib/flicmake/parallel.h"
#include "lib/flicmake/progress.h"

namespace flicmake {

double Psnr(double meanSquaredError) {
  return meanSquaredError > 0 ? 10 * std::log10(255.0 * 255.0 / meanSquaredError) : INFINITY;
}

Quality MeasureQuality(const Work& work, size_t inputFrames, double inputPeriod, const Plan& plan,
                       const Encoded& encoded, uint16_t width, uint16_t height,
                       const std::function<void(size_t, Bytes&)>& reference) {
  const size_t n = size_t{width} * height;
  std::vector<double> squared(inputFrames), ssim(inputFrames);
  Phase progress(work, "measuring the quality", inputFrames);
  ParallelFor(work.threads, inputFrames, [&](size_t i) {
    Bytes want(n * 3), got(n * 3);
    reference(i, want);
    const size_t j =
        std::min(plan.frames.size() - 1, static_cast<size_t>(i * inputPeriod / plan.period + 1e-9));
    const Bytes& pixels = encoded.shown[j];
    const Bytes& palette = *encoded.palettes[j];
    for (size_t p = 0; p < n; ++p) {
      for (int c = 0; c < 3; ++c) got[3 * p + c] = vga_colour::Level8(palette[3 * pixels[p] + c]);
    }
    double sum = 0;
    for (size_t k = 0; k < want.size(); ++k) {
      const double d = static_cast<double>(want[k]) - got[k];
      sum += d * d;
    }
    squared[i] = sum / want.size();
    // SSIM of the luma in 8 x 8 windows, 4 pixels apart.
    std::vector<double> ya(n), yb(n);
    for (size_t p = 0; p < n; ++p) {
      ya[p] = 0.299 * want[3 * p] + 0.587 * want[3 * p + 1] + 0.114 * want[3 * p + 2];
      yb[p] = 0.299 * got[3 * p] + 0.587 * got[3 * p + 1] + 0.114 * got[3 * p + 2];
    }
    const double c1 = 6.5025, c2 = 58.5225;  // (0.01 x 255)^2, (0.03 x 255)^2
    const int w = std::min<int>(8, width), h = std::min<int>(8, height);
    double total = 0;
    size_t windows = 0;
    for (int y = 0; y + h <= height; y += 4) {
      for (int x = 0; x + w <= width; x += 4) {
        double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
        for (int v = 0; v < h; ++v) {
          for (int u = 0; u < w; ++u) {
            const size_t p = size_t(y + v) * width + x + u;
            ma += ya[p];
            mb += yb[p];
          }
        }
        const double count = double(w) * h;
        ma /= count;
        mb /= count;
        for (int v = 0; v < h; ++v) {
          for (int u = 0; u < w; ++u) {
            const size_t p = size_t(y + v) * width + x + u;
            va += (ya[p] - ma) * (ya[p] - ma);
            vb += (yb[p] - mb) * (yb[p] - mb);
            cov += (ya[p] - ma) * (yb[p] - mb);
          }
        }
        va /= count - 1 > 0 ? count - 1 : 1;
        vb /= count - 1 > 0 ? count - 1 : 1;
        cov /= count - 1 > 0 ? count - 1 : 1;
        total +=
            ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
        ++windows;
        if (x + w == width) break;
      }
      if (y + h == height) break;
    }
    ssim[i] = windows > 0 ? total / windows : 1;
    progress.Step();
  });
  Quality q;
  double sum = 0, worst = 0, structure = 0;
  for (size_t i = 0; i < inputFrames; ++i) {
    sum += squared[i];
    worst = std::max(worst, squared[i]);
    structure += ssim[i];
  }
  q.ssim = structure / std::max<size_t>(1, inputFrames);
  const double mse = sum / std::max<size_t>(1, inputFrames);
  q.psnr = Psnr(mse);
  q.worstPsnr = Psnr(worst);
  return q;
}

}  // namespace flicmake
