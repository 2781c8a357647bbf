#include "fit.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>

#include "parallel.h"
#include "progress.h"

namespace flicmake {

namespace {

// Squared distances between the entries of a palette, as shown.
void Distances(const Bytes& palette, std::vector<uint32_t>& table) {
  table.resize(256 * 256);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      uint32_t d = 0;
      for (int c = 0; c < 3; ++c) {
        const int v = Shown(palette[3 * a + c]) - Shown(palette[3 * b + c]);
        d += static_cast<uint32_t>(v * v);
      }
      table[a * 256 + b] = d;
    }
  }
}

// The kept frames for showing each for period hundredths instead of full's: each the
// input frame shown at the middle of its time.
Plan Resampled(const Plan& full, flicenc::FileKind kind, unsigned period) {
  Plan p;
  p.period = period;
  p.speed = SpeedFor(kind, period);
  const size_t m = full.frames.size();
  const double length = static_cast<double>(m) * full.period;
  const size_t n = std::max<size_t>(1, static_cast<size_t>(length / period + 0.5));
  for (size_t j = 0; j < n; ++j) {
    const size_t at = static_cast<size_t>((j + 0.5) * period / full.period);
    p.frames.push_back(full.frames[std::min(at, m - 1)]);
  }
  return p;
}

// The smallest x in [low, high] for which fits(x) holds, fits(high) being known to hold;
// fits is taken to grow with x. (Each try uses every thread itself.)
template <class Fits>
long Smallest(long low, long high, Fits fits) {
  while (low < high) {
    const long middle = low + (high - low) / 2;
    if (fits(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return high;
}

}  // namespace

unsigned PeriodOf(flicenc::FileKind kind, uint32_t speed) {
  const uint32_t ms = kind == flicenc::FileKind::Fli ? static_cast<uint16_t>(speed * 100u / 7u)
                                                     : static_cast<uint16_t>(speed);
  return ms / 10 + 1;
}

uint32_t SpeedFor(flicenc::FileKind kind, unsigned period) {
  period = std::clamp(period, 1u, 6553u);
  if (kind == flicenc::FileKind::Flc) return period * 10 - 1;
  // The largest tick count whose milliseconds make the player wait period hundredths.
  uint32_t best = 0;
  for (uint32_t t = 0; t <= 4587; ++t) {
    if (PeriodOf(kind, t) == period) best = t;
    if (PeriodOf(kind, t) > period) break;
  }
  return best;
}

Plan FullPlan(size_t frames, flicenc::FileKind kind, uint32_t speed) {
  Plan p;
  for (size_t f = 0; f < frames; ++f) p.frames.push_back(f);
  p.speed = speed;
  p.period = PeriodOf(kind, speed);
  return p;
}

Encoded Encode(const IndexedFrames& frames, const Plan& plan, const EncodeSettings& settings,
               bool keepShown, const std::vector<std::string>& names) {
  flicenc::Encoder encoder(settings.kind, frames.width, frames.height, plan.speed);
  const bool wordDelta = settings.kind != flicenc::FileKind::Fli;
  encoder.AllowWordDelta(wordDelta);
  Encoded e;
  const Bytes* distancesOf = nullptr;
  std::vector<uint32_t> distances;
  const uint32_t limit = static_cast<uint32_t>(plan.threshold * plan.threshold);
  // Frames go in blocks: first what each shows (each from the one before, quickly), then
  // their chunks, a thread a frame, then into the file in order.
  const size_t block = std::max<size_t>(64, size_t{8} * Threads());
  std::vector<Bytes> shown;
  std::vector<const Bytes*> palettes;
  std::vector<flicenc::EncodedFrame> made;
  Bytes previous;
  const Bytes* previousPalette = nullptr;
  for (size_t first = 0; first < plan.frames.size(); first += block) {
    const size_t n = std::min(block, plan.frames.size() - first);
    shown.resize(n);
    palettes.resize(n);
    for (size_t k = 0; k < n; ++k) {
      const size_t j = first + k;
      const size_t f = plan.frames[j];
      const Bytes& target = frames.pixels[f];
      const Bytes& palette = frames.Palette(f);
      Bytes& now = shown[k];
      if (j == 0 || plan.threshold == 0) {
        now = target;
      } else {
        now = k > 0 ? shown[k - 1] : previous;
        if (distancesOf != &palette) {
          Distances(palette, distances);
          distancesOf = &palette;
        }
        for (size_t i = 0; i < target.size(); ++i) {
          const uint8_t was = now[i], want = target[i];
          if (was != want && distances[was * 256u + want] >= limit) now[i] = want;
        }
      }
      palettes[k] = &palette;
    }
    made.resize(n);
    std::vector<std::string> failures(n);
    ParallelFor(n, [&](size_t k) {
      const size_t j = first + k;
      const bool initial = j == 0;
      const uint8_t* before = initial ? nullptr : k > 0 ? shown[k - 1].data() : previous.data();
      const uint8_t* beforePalette = initial ? nullptr
                                     : k > 0 ? palettes[k - 1]->data()
                                             : previousPalette->data();
      try {
        made[k] = flicenc::EncodeFrame(settings.kind, frames.width, frames.height, before,
                                       beforePalette, shown[k].data(), palettes[k]->data(),
                                       wordDelta, flicenc::Picture::Auto, j + 1);
      } catch (const std::exception& failure) {
        std::string what = failure.what();
        if (what.rfind("flicenc: ", 0) == 0) what = what.substr(9);
        failures[k] = names[plan.frames[j]] + ": " + what;
      }
    });
    for (const std::string& failure : failures) {
      if (!failure.empty()) Die(StatusFailed, failure);
    }
    for (size_t k = 0; k < n; ++k) {
      encoder.AppendFrame(made[k], shown[k].data(), palettes[k]->data());
      if (keepShown) {
        e.shown.push_back(shown[k]);
        e.palettes.push_back(palettes[k]);
      }
    }
    previous = shown[n - 1];
    previousPalette = palettes[n - 1];
  }
  e.file = encoder.Finish();
  e.info = encoder.Frames();
  return e;
}

FitResult Fit(const IndexedFrames& frames, const Plan& full, Encoded lossless,
              const EncodeSettings& settings, size_t budget, int maxThreshold,
              const std::vector<std::string>& names) {
  FitResult r;
  r.lossless = lossless.file.size();
  r.plan = full;
  if (lossless.file.size() <= budget) {
    r.encoded = std::move(lossless);
    return r;
  }
  r.fitted = true;
  lossless = Encoded();

  std::mutex lock;
  std::map<std::pair<unsigned, int>, size_t> sizes;  // (period, threshold) -> bytes
  Progress progress("fitting into " + Grouped(budget) + " bytes", 0, "encodings");
  auto bytes = [&](const Plan& p) {
    {
      std::lock_guard<std::mutex> hold(lock);
      auto at = sizes.find({p.period, p.threshold});
      if (at != sizes.end()) return at->second;
    }
    const size_t n = Encode(frames, p, settings, false, names).file.size();
    std::lock_guard<std::mutex> hold(lock);
    sizes[{p.period, p.threshold}] = n;
    progress.Step();
    return n;
  };
  auto withThreshold = [](Plan p, int t) {
    p.threshold = t;
    return p;
  };

  // 2. The smallest threshold that fits with every frame.
  Plan best = full;
  if (bytes(withThreshold(full, maxThreshold)) <= budget) {
    const long t = Smallest(1, maxThreshold, [&](long x) {
      return bytes(withThreshold(full, static_cast<int>(x))) <= budget;
    });
    best = withThreshold(full, static_cast<int>(t));
  } else {
    // 3. The shortest period (the most frames) that fits at the largest threshold, then
    // the smallest threshold for it.
    const unsigned longest = static_cast<unsigned>(std::min<size_t>(
        6553, std::max<size_t>(full.period + 1, full.period * full.frames.size())));
    auto fitsAt = [&](long period) {
      return bytes(withThreshold(Resampled(full, settings.kind, static_cast<unsigned>(period)),
                                 maxThreshold)) <= budget;
    };
    if (!fitsAt(longest)) {
      r.fits = false;
      r.plan = withThreshold(Resampled(full, settings.kind, longest), maxThreshold);
      r.encoded.file.resize(bytes(r.plan));
      return r;
    }
    const unsigned period = static_cast<unsigned>(Smallest(full.period + 1, longest, fitsAt));
    const Plan resampled = Resampled(full, settings.kind, period);
    const long t = Smallest(0, maxThreshold, [&](long x) {
      return bytes(withThreshold(resampled, static_cast<int>(x))) <= budget;
    });
    best = withThreshold(resampled, static_cast<int>(t));
  }
  r.plan = best;
  r.encoded = Encode(frames, best, settings, true, names);
  return r;
}

Quality Measure(size_t inputFrames, unsigned inputPeriod, const Plan& plan, const Encoded& encoded,
                uint16_t width, uint16_t height,
                const std::function<void(size_t, Bytes&)>& reference) {
  const size_t n = size_t{width} * height;
  std::vector<double> squared(inputFrames), ssim(inputFrames);
  Progress progress("measuring the quality", inputFrames);
  ParallelFor(inputFrames, [&](size_t i) {
    Bytes want(n * 3), got(n * 3);
    reference(i, want);
    const size_t j = std::min(plan.frames.size() - 1,
                              static_cast<size_t>(double(i) * inputPeriod / plan.period));
    const Bytes& pixels = encoded.shown[j];
    const Bytes& palette = *encoded.palettes[j];
    for (size_t p = 0; p < n; ++p) {
      for (int c = 0; c < 3; ++c) got[3 * p + c] = Shown(palette[3 * pixels[p] + c]);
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
  q.exact = mse == 0;
  q.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
  q.worstPsnr = worst > 0 ? 10 * std::log10(255.0 * 255.0 / worst) : INFINITY;
  return q;
}

}  // namespace flicmake
