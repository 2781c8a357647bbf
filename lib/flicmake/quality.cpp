#include "lib/flicmake/quality.h"

#include <algorithm>
#include <cmath>

#include "lib/flicmake/parallel.h"
#include "lib/flicmake/progress.h"

namespace flicmake {

double Psnr(double meanSquaredError) {
  return meanSquaredError > 0 ? 10 * std::log10(255.0 * 255.0 / meanSquaredError) : INFINITY;
}

namespace {

// The mean squared error of two RGB pictures.
double MeanSquared(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const double d = static_cast<double>(a[k]) - b[k];
    sum += d * d;
  }
  return sum / static_cast<double>(std::max<size_t>(1, a.size()));
}

// The picture frame j of the file shows, as RGB.
void Shown(const Encoded& encoded, size_t j, Bytes& rgb) {
  const Bytes& pixels = encoded.shown[j];
  const Bytes& palette = *encoded.palettes[j];
  for (size_t p = 0; p < pixels.size(); ++p) {
    for (int c = 0; c < 3; ++c) rgb[3 * p + c] = vga_colour::Level8(palette[3 * pixels[p] + c]);
  }
}

// The mean SSIM of the luma of two RGB pictures, in 8 x 8 windows 4 pixels apart.
double Ssim(const Bytes& want, const Bytes& got, uint16_t width, uint16_t height) {
  const size_t n = size_t{width} * height;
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
      total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
      if (x + w == width) break;
    }
    if (y + h == height) break;
  }
  return windows > 0 ? total / windows : 1;
}

}  // namespace

Quality MeasureQuality(const Work& work, const Clock& clock, const Plan& plan,
                       const Encoded& encoded, uint16_t width, uint16_t height,
                       const std::function<void(size_t, Bytes&)>& reference) {
  const size_t n = size_t{width} * height;
  const size_t inputFrames = clock.size(), frames = plan.frames.size();
  // The pictures: the frames of the file where the picture on the screen changes.
  std::vector<size_t> pictures{0};
  for (size_t j = 1; j < frames; ++j) {
    if (encoded.shown[j] != encoded.shown[j - 1] ||
        *encoded.palettes[j] != *encoded.palettes[j - 1]) {
      pictures.push_back(j);
    }
  }
  std::vector<double> squared(inputFrames), ssim(inputFrames), closest(pictures.size());
  Phase progress(work, "measuring the quality", inputFrames + pictures.size());
  ParallelFor(work.threads, inputFrames + pictures.size(), [&](size_t task) {
    Bytes want(n * 3), got(n * 3);
    if (task < inputFrames) {
      const size_t i = task;
      reference(i, want);
      Shown(encoded, plan.FrameAt(clock.starts[i]), got);
      squared[i] = MeanSquared(want, got);
      ssim[i] = Ssim(want, got, width, height);
    } else {
      // A picture against the input frames whose time its showing overlaps (after the
      // input's end: the last one).
      const size_t k = task - inputFrames;
      const double from = plan.ShownAt(pictures[k]);
      const double to = k + 1 < pictures.size() ? plan.ShownAt(pictures[k + 1]) : INFINITY;
      Shown(encoded, pictures[k], got);
      double least = INFINITY;
      for (size_t i = clock.DueAt(from); i < inputFrames && clock.starts[i] < to - 1e-6; ++i) {
        if (clock.starts[i] + clock.Lasts(i) <= from + 1e-6) continue;
        reference(i, want);
        least = std::min(least, MeanSquared(want, got));
      }
      if (least == INFINITY) {
        reference(inputFrames - 1, want);
        least = MeanSquared(want, got);
      }
      closest[k] = least;
    }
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
  q.psnr = Psnr(sum / std::max<size_t>(1, inputFrames));
  q.worstPsnr = Psnr(worst);
  double pictureSum = 0, pictureWorst = 0;
  for (double c : closest) {
    pictureSum += c;
    pictureWorst = std::max(pictureWorst, c);
  }
  q.pictures = pictures.size();
  q.picturePsnr = Psnr(pictureSum / static_cast<double>(pictures.size()));
  q.worstPicturePsnr = Psnr(pictureWorst);
  return q;
}

}  // namespace flicmake
