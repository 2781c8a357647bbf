#include "lib/flicmake/timing.h"

#include <algorithm>
#include <cmath>

namespace flicmake {

std::vector<size_t> Resampled(size_t m, double inputPeriod, unsigned period) {
  const double length = static_cast<double>(m) * inputPeriod;
  const size_t n = std::max<size_t>(1, static_cast<size_t>(length / period + 0.5));
  std::vector<size_t> frames;
  for (size_t j = 0; j < n; ++j) {
    const size_t at = static_cast<size_t>((j + 0.5) * period / inputPeriod);
    frames.push_back(std::min(at, m - 1));
  }
  return frames;
}

unsigned PeriodOf(flicenc::FileKind kind, uint32_t speed) {
  const uint32_t ms = kind == flicenc::FileKind::Fli ? static_cast<uint16_t>(speed * 100u / 7u)
                                                     : static_cast<uint16_t>(speed);
  return ms / 10 + 1;
}

uint32_t SpeedFor(flicenc::FileKind kind, double period) {
  period = std::clamp(period, 1.0, double{LongestPeriod});
  if (kind == flicenc::FileKind::Flc) {
    return static_cast<uint32_t>(std::max(1.0, std::floor(period + 0.5))) * 10 - 1;
  }
  // The tick count whose period is nearest; of two as near, the shorter period; of tick
  // counts with the same period, the largest.
  uint32_t best = 0;
  double distance = INFINITY;
  for (uint32_t t = 0; t <= MaxFliSpeed; ++t) {
    const double d = std::fabs(PeriodOf(kind, t) - period);
    if (d < distance - 1e-9 || (d < distance + 1e-9 && PeriodOf(kind, t) == PeriodOf(kind, best))) {
      distance = d;
      best = t;
    }
  }
  return best;
}

Plan FullPlan(size_t frames, flicenc::FileKind kind, uint32_t speed, double inputPeriod) {
  Plan p;
  p.speed = speed;
  p.period = PeriodOf(kind, speed);
  if (inputPeriod > 0 && std::fabs(inputPeriod - p.period) >= 0.5 && frames > 0) {
    p.frames = Resampled(frames, inputPeriod, p.period);
  } else {
    for (size_t f = 0; f < frames; ++f) p.frames.push_back(f);
  }
  return p;
}

Plan StridePlan(const Plan& full, flicenc::FileKind kind, unsigned stride) {
  if (stride <= 1) return full;
  Plan plan;
  plan.period = std::min(LongestPeriod, full.period * stride);
  plan.speed = SpeedFor(kind, plan.period);
  plan.period = PeriodOf(kind, plan.speed);
  for (size_t at : Resampled(full.frames.size(), full.period, plan.period)) {
    plan.frames.push_back(full.frames[at]);
  }
  return plan;
}

}  // namespace flicmake
