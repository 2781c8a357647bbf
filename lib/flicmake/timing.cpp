#include "lib/flicmake/timing.h"

#include <algorithm>
#include <cmath>

#include "flic/speed.h"
#include "player/player.h"

namespace flicmake {

namespace {

// Times closer than this (hundredths) are one: a frame due at a showing's time is taken by
// it, whatever the rounding of the two.
constexpr double SameTime = 1e-6;
// How far (hundredths) a frame may last from the period and still be taken as lasting it:
// time stamps of a thousandth of a second are exact to a tenth of a hundredth.
constexpr double SamePeriod = 0.01;

}  // namespace

bool Clock::Steady(double period) const {
  for (size_t i = 0; i < starts.size(); ++i) {
    if (std::fabs(Lasts(i) - period) > SamePeriod) return false;
  }
  return !starts.empty();
}

size_t Clock::DueAt(double t) const {
  const auto after = std::upper_bound(starts.begin(), starts.end(), t + SameTime);
  return after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin()) - 1;
}

Clock Clock::Even(size_t count, double period, bool everyFrame) {
  Clock c;
  for (size_t i = 0; i < count; ++i) c.starts.push_back(static_cast<double>(i) * period);
  c.end = static_cast<double>(count) * period;
  c.everyFrame = everyFrame;
  return c;
}

double Plan::ShownAt(size_t j) const {
  const double screen = j == 0 ? 0.0 : (j + 1.0) * period;
  return screen - (late ? period : 0.0);
}

size_t Plan::FrameAt(double t) const {
  const double screen = t + (late ? period : 0.0);
  if (frames.empty() || screen < 2.0 * period - SameTime) return 0;
  const double k = std::floor(screen / period + SameTime) - 1;
  return std::min(frames.size() - 1, static_cast<size_t>(k));
}

unsigned PeriodOf(flicenc::FileKind kind, uint32_t speed) {
  return ShowingPeriod(kind == flicenc::FileKind::Fli ? FliSpeedToMs(speed) : FlcSpeedMs(speed));
}

unsigned LongestPeriod() { return ShowingPeriod(static_cast<uint16_t>(MaxFlcSpeed)); }

uint32_t SpeedFor(flicenc::FileKind kind, unsigned period) {
  period = std::clamp(period, 1u, LongestPeriod());
  if (kind == flicenc::FileKind::Flc) return period * 10 - 1;
  // Periods grow with the tick count: the largest count whose period is at most period.
  uint32_t best = 0;
  for (uint32_t t = 0; t <= MaxFliSpeed; ++t) {
    if (PeriodOf(kind, t) <= period) best = t;
  }
  return best;
}

uint32_t SpeedForClock(flicenc::FileKind kind, const Clock& clock) {
  double shortest = clock.end;
  for (size_t i = 0; i < clock.size(); ++i) shortest = std::min(shortest, clock.Lasts(i));
  double period = std::floor(shortest + SamePeriod);
  // (a file of at most MaxFileFrames frames: the clip over its frames, less the first's
  // second period)
  period = std::max(period, std::ceil(clock.end / (MaxFileFrames + 1.0)));
  return SpeedFor(
      kind, static_cast<unsigned>(std::clamp(period, 1.0, static_cast<double>(LongestPeriod()))));
}

Plan DuePlan(const Clock& clock, flicenc::FileKind kind, uint32_t speed, bool late) {
  Plan p;
  p.speed = speed;
  p.period = PeriodOf(kind, speed);
  p.late = late;
  if (clock.size() == 0) return p;
  p.frames.push_back(0);
  // Frame j from the second on comes at (j + 1) periods, while the clip lasts; a file of
  // more than MaxFileFrames frames stops one beyond (the caller refuses it).
  for (size_t j = 1; j <= MaxFileFrames; ++j) {
    const double t = p.ShownAt(j);
    if (t >= clock.end - SameTime) break;
    p.frames.push_back(clock.DueAt(t));
  }
  std::vector<bool> shown(clock.size(), false);
  for (size_t j = 0; j < p.frames.size(); ++j) {
    shown[p.frames[j]] = true;
    // (an input frame held: shown by this frame and the one before, first here)
    p.held += j > 0 && p.frames[j] == p.frames[j - 1] && (j < 2 || p.frames[j - 2] != p.frames[j]);
  }
  p.skipped = static_cast<size_t>(std::count(shown.begin(), shown.end(), false));
  return p;
}

Plan FullPlan(const Clock& clock, flicenc::FileKind kind, uint32_t speed) {
  const unsigned period = PeriodOf(kind, speed);
  if (clock.Steady(period)) {
    Plan p;
    p.speed = speed;
    p.period = period;
    p.late = true;
    for (size_t f = 0; f < clock.size(); ++f) p.frames.push_back(f);
    return p;
  }
  Plan onTime = DuePlan(clock, kind, speed, false);
  if (clock.everyFrame && onTime.skipped > 0) {
    Plan late = DuePlan(clock, kind, speed, true);
    if (late.skipped < onTime.skipped) return late;
  }
  return onTime;
}

Plan FitPlan(const Clock& clock, flicenc::FileKind kind, const Plan& full, unsigned stride) {
  if (stride <= 1) {
    if (!full.late || clock.everyFrame) return full;
    return DuePlan(clock, kind, full.speed, false);
  }
  const unsigned period = std::min(LongestPeriod(), full.period * stride);
  return DuePlan(clock, kind, SpeedFor(kind, period), false);
}

}  // namespace flicmake
