// The plans of flicmake's timing (lib/flicmake/timing.h), in-process, against a model of
// the player written here: it shows frame 0 of the file at 0 and again a period later,
// frame k (k >= 1) from (k + 1) periods on, and the last stays. For inputs of every rate a
// person brings (film, NTSC, 60 fps, a cut-scene's 12, a GIF's delays in hundredths,
// pictures slower than the player's longest wait), each showing must show the input frame
// due at its time, the file must last as long as the input (within a period), and no
// frame may be lost where the period is at most every frame's time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/flicmake/timing.h"

namespace {

using flicenc::FileKind;
using flicmake::Clock;
using flicmake::Plan;

// Frames at a rate of num / den a second, their starts in hundredths rounded to the time
// base of a video (base: ticks a second, 0: none).
Clock AtRate(size_t frames, double num, double den, double base = 0) {
  Clock c;
  auto at = [&](size_t i) {
    const double seconds = i * den / num;
    return 100 * (base > 0 ? std::round(seconds * base) / base : seconds);
  };
  for (size_t i = 0; i < frames; ++i) c.starts.push_back(at(i));
  c.end = at(frames);
  return c;
}

// Frames of the delays given (hundredths), as a GIF holds them.
Clock Delays(const std::vector<double>& delays, size_t repeat) {
  Clock c;
  c.everyFrame = true;
  for (size_t r = 0; r < repeat; ++r) {
    for (double d : delays) {
      c.starts.push_back(c.end);
      c.end += d;
    }
  }
  return c;
}

// What the model says of a plan: where its showings break the input's time, how long it
// plays against the input, the input frames it never shows and those it holds (shows by
// more than one frame of the file).
struct Seen {
  std::string wrong;  // the first showing that is not the input frame due then
  double plays = 0;   // hundredths on the screen, until the last frame has had its period
  size_t skipped = 0;
  size_t held = 0;
};

Seen Watch(const Clock& clock, const Plan& plan) {
  Seen seen;
  const double period = plan.period;
  const double delay = plan.late ? period : 0;  // the input's time begins then
  std::vector<size_t> shown(clock.starts.size(), 0);
  for (size_t k = 0; k < plan.frames.size(); ++k) {
    const size_t f = plan.frames[k];
    ++shown[f];
    const double screen = k == 0 ? 0 : (k + 1) * period;
    const double t = std::max(0.0, screen - delay);  // the input's time then
    size_t due = 0;
    while (due + 1 < clock.starts.size() && clock.starts[due + 1] <= t + 1e-6) ++due;
    if (f != due && seen.wrong.empty()) {
      seen.wrong = "frame " + std::to_string(k) + " at " + std::to_string(screen) +
                   " shows input frame " + std::to_string(f) + ", due is " + std::to_string(due);
    }
  }
  seen.plays = (plan.frames.size() + 1) * period;
  for (size_t s : shown) {
    seen.skipped += s == 0;
    seen.held += s > 1;
  }
  return seen;
}

// The period taken for each input, and the plan without loss at it: every showing the
// frame due, as long as the input, none passed over.
TEST(Timing, EveryRateKeepsItsTimeAtThePlayersPacing) {
  const struct {
    const char* name;
    Clock clock;
    FileKind kind;
    unsigned period;  // hundredths
    bool late;        // each frame its own, a period after its time
  } cases[] = {
      {"Film23.976", AtRate(270, 24000, 1001, 1000), FileKind::Flc, 4, false},
      {"Ntsc29.97", AtRate(300, 30000, 1001, 1000), FileKind::Flc, 3, false},
      {"At30", AtRate(300, 30, 1, 1000), FileKind::Flc, 3, false},
      {"At60", AtRate(600, 60, 1), FileKind::Flc, 1, false},
      {"At59.94", AtRate(600, 60000, 1001, 1000), FileKind::Flc, 1, false},
      {"At50", AtRate(500, 50, 1), FileKind::Flc, 2, true},
      {"At25", AtRate(500, 25, 1), FileKind::Flc, 4, true},
      {"CutScene12", AtRate(210, 12, 1), FileKind::Flc, 8, false},
      {"At8", AtRate(80, 8, 1), FileKind::Flc, 12, false},
      {"FliAt25", AtRate(100, 25, 1), FileKind::Fli, 3, false},
      {"Gif15", Delays({7, 6, 7}, 20), FileKind::Flc, 6, false},
      {"GifVariable", Delays({10, 3, 25, 4, 4, 50}, 5), FileKind::Flc, 3, false},
      // (each 50 s, past the player's longest wait of 29.01 s)
      {"PicturesAt0.02", Clock::Even(3, 5000, true), FileKind::Flc, 2901, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t speed = flicmake::SpeedForClock(c.kind, c.clock);
    const Plan plan = flicmake::FullPlan(c.clock, c.kind, speed);
    EXPECT_EQ(plan.period, c.period);
    EXPECT_EQ(plan.late, c.late);
    const Seen seen = Watch(c.clock, plan);
    EXPECT_EQ(seen.wrong, "");
    EXPECT_NEAR(seen.plays, c.clock.end, plan.period);
    EXPECT_EQ(seen.skipped, 0u);
    EXPECT_EQ(plan.skipped, seen.skipped);
    EXPECT_EQ(plan.held, seen.held);
  }
}

// A video of a rate the player keeps is fitted on the player's time: its second frame,
// which would come at the period the first is shown again, is passed over, and every other
// frame comes at its own time. Pictures and GIF frames are all kept, each its own frame.
// Longer periods, for a fit that cannot hold every frame, keep the time too.
TEST(Timing, FitsKeepTheTimeOnThePlayersClock) {
  Clock video = AtRate(250, 25, 1);
  const Plan full = flicmake::FullPlan(video, FileKind::Flc, 39);
  ASSERT_TRUE(full.late);
  const Plan fitted = flicmake::FitPlan(video, FileKind::Flc, full, 1);
  EXPECT_FALSE(fitted.late);
  EXPECT_EQ(Watch(video, fitted).wrong, "");
  EXPECT_EQ(fitted.skipped, 1u);
  EXPECT_EQ(fitted.frames[1], 2u);

  Clock pictures = video;
  pictures.everyFrame = true;
  const Plan kept = flicmake::FitPlan(pictures, FileKind::Flc, full, 1);
  EXPECT_TRUE(kept.late);
  EXPECT_EQ(kept.skipped, 0u);

  for (unsigned stride : {2u, 3u, 7u}) {
    SCOPED_TRACE(stride);
    const Plan longer = flicmake::FitPlan(video, FileKind::Flc, full, stride);
    EXPECT_EQ(longer.period, 4 * stride);
    const Seen seen = Watch(video, longer);
    EXPECT_EQ(seen.wrong, "");
    EXPECT_NEAR(seen.plays, video.end, longer.period);
    EXPECT_EQ(longer.skipped, seen.skipped);
    EXPECT_EQ(longer.held, seen.held);
  }
}

// The period is the player's, with its cap: the speeds flicmake writes give the period it
// counts on, and the longest is 29.01 s however long the speed.
TEST(Timing, PeriodsAreThePlayers) {
  EXPECT_EQ(flicmake::PeriodOf(FileKind::Flc, 70), 8u);
  EXPECT_EQ(flicmake::PeriodOf(FileKind::Fli, 5), 8u);
  EXPECT_EQ(flicmake::PeriodOf(FileKind::Flc, 50000), 2901u);
  EXPECT_EQ(flicmake::PeriodOf(FileKind::Fli, 4587), 2901u);
  for (unsigned period : {1u, 4u, 8u, 2901u}) {
    SCOPED_TRACE(period);
    EXPECT_EQ(flicmake::PeriodOf(FileKind::Flc, flicmake::SpeedFor(FileKind::Flc, period)), period);
  }
  // (no tick count gives 4 hundredths: 2 ticks, 28 ms, give 3)
  EXPECT_EQ(flicmake::PeriodOf(FileKind::Fli, flicmake::SpeedFor(FileKind::Fli, 4)), 3u);
  EXPECT_EQ(flicmake::SpeedFor(FileKind::Flc, 5000), flicmake::SpeedFor(FileKind::Flc, 2901));
}

}  // namespace
