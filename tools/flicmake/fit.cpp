#include "fit.h"

#include <algorithm>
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

Error Encode(const IndexedFrames& frames, const Plan& plan, flicenc::FileKind kind, bool keepShown,
             const std::vector<std::string>& names, Encoded* encoded) {
  const bool wordDelta = kind != flicenc::FileKind::Fli;
  Encoded e;
  Bytes body;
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
    ParallelFor(n, [&](size_t k) {
      const size_t j = first + k;
      const bool initial = j == 0;
      const uint8_t* before = initial ? nullptr : k > 0 ? shown[k - 1].data() : previous.data();
      const uint8_t* beforePalette = initial ? nullptr
                                     : k > 0 ? palettes[k - 1]->data()
                                             : previousPalette->data();
      made[k] = flicenc::EncodeFrame(kind, frames.width, frames.height, before, beforePalette,
                                     shown[k].data(), palettes[k]->data(), wordDelta,
                                     flicenc::Picture::Auto);
    });
    for (size_t k = 0; k < n; ++k) {
      if (!made[k].error.empty())
        return Failed(names[plan.frames[first + k]] + ": " + made[k].error);
      body.insert(body.end(), made[k].bytes.begin(), made[k].bytes.end());
      e.info.push_back(made[k].info);
      if (keepShown) {
        e.shown.push_back(shown[k]);
        e.palettes.push_back(palettes[k]);
      }
    }
    previous = shown[n - 1];
    previousPalette = palettes[n - 1];
  }
  if (e.info.size() > 0xFFFF) return Failed("more than 65,535 frames");
  e.file = flicenc::FileHeader(kind, frames.width, frames.height, plan.speed,
                               static_cast<uint16_t>(e.info.size()), body.size());
  e.file.insert(e.file.end(), body.begin(), body.end());
  *encoded = std::move(e);
  return {};
}

Error Fit(const IndexedFrames& frames, const Plan& full, Encoded lossless, flicenc::FileKind kind,
          size_t budget, int maxThreshold, const std::vector<std::string>& names,
          FitResult* result) {
  FitResult& r = *result;
  r.lossless = lossless.file.size();
  r.plan = full;
  if (lossless.file.size() <= budget) {
    r.encoded = std::move(lossless);
    return {};
  }
  r.fitted = true;
  lossless = Encoded();

  std::mutex lock;
  std::map<std::pair<unsigned, int>, size_t> sizes;  // (period, threshold) -> bytes
  Error failure;
  Progress progress("fitting into " + Grouped(budget) + " bytes", 0, "encodings");
  auto bytes = [&](const Plan& p) {
    {
      std::lock_guard<std::mutex> hold(lock);
      auto at = sizes.find({p.period, p.threshold});
      if (at != sizes.end()) return at->second;
    }
    Encoded e;
    if (Error error = Encode(frames, p, kind, false, names, &e)) {
      if (!failure) failure = error;
      return SIZE_MAX;
    }
    std::lock_guard<std::mutex> hold(lock);
    sizes[{p.period, p.threshold}] = e.file.size();
    progress.Step();
    return e.file.size();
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
      return bytes(withThreshold(Resampled(full, kind, static_cast<unsigned>(period)),
                                 maxThreshold)) <= budget;
    };
    if (!fitsAt(longest)) {
      if (failure) return failure;
      const size_t least = bytes(withThreshold(Resampled(full, kind, longest), maxThreshold));
      return Failed("the animation takes " + Grouped(least) +
                    " bytes even as one frame at threshold " + std::to_string(maxThreshold) +
                    ", more than " + Grouped(budget) + "; nothing was written");
    }
    const unsigned period = static_cast<unsigned>(Smallest(full.period + 1, longest, fitsAt));
    const Plan resampled = Resampled(full, kind, period);
    const long t = Smallest(0, maxThreshold, [&](long x) {
      return bytes(withThreshold(resampled, static_cast<int>(x))) <= budget;
    });
    best = withThreshold(resampled, static_cast<int>(t));
  }
  if (failure) return failure;
  r.plan = best;
  return Encode(frames, best, kind, true, names, &r.encoded);
}

}  // namespace flicmake
