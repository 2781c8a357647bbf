// The schedule of whole pictures (lib/flicmake/picture_schedule.h), in-process, on costs made
// by the test: the trellis must find the way of least error plus multiplier x bytes (held
// against every way tried one by one on small tables), keep every frame within its reach,
// show the first frame's and a cut's own picture, and find the right ones where they are
// plain to see.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "lib/flicmake/picture_schedule.h"

namespace {

using flicmake::ArrangeSchedule;
using flicmake::Schedule;
using flicmake::ScheduleCosts;

constexpr double Inf = std::numeric_limits<double>::infinity();

// Costs for n frames: the target of m at frame j costs errorOf(j, m) (Inf outside the
// frames), each change costs change bytes, each whole picture whole bytes.
template <class ErrorOf>
ScheduleCosts Costs(size_t n, int reach, ErrorOf errorOf, size_t change, size_t whole) {
  ScheduleCosts c;
  c.reach = reach;
  const int window = c.Window();
  c.error.assign(n * window, Inf);
  c.change.assign(n * window, change);
  c.whole.assign(n, whole);
  for (size_t j = 0; j < n; ++j) {
    for (int s = 0; s < window; ++s) {
      const long m = static_cast<long>(j) - reach + s;
      if (m >= 0 && m < static_cast<long>(n)) c.error[j * window + s] = errorOf(j, m);
    }
  }
  return c;
}

double ErrorAt(const ScheduleCosts& c, size_t j, long m) {
  const long s = m - static_cast<long>(j) + c.reach;
  if (s < 0 || s >= c.Window()) return Inf;
  return c.error[j * c.Window() + static_cast<size_t>(s)];
}

// The cost of showing shows[j] at each frame j, as the schedule counts it: the first
// picture whole, each change to a later target its bytes, a target held nothing; Inf for
// a way the schedule may not take.
double CostOf(const ScheduleCosts& c, const std::vector<long>& shows, double multiplier,
              const std::vector<bool>& cut, bool forceCuts) {
  if (shows.empty() || shows[0] != 0) return Inf;
  double total = multiplier * static_cast<double>(c.whole[0]) + ErrorAt(c, 0, 0);
  for (size_t j = 1; j < shows.size(); ++j) {
    const bool mustChange = forceCuts && cut[j];
    if (mustChange && (shows[j] != static_cast<long>(j) || shows[j - 1] == shows[j])) return Inf;
    if (shows[j] < shows[j - 1]) return Inf;
    total += ErrorAt(c, j, shows[j]);
    if (total == Inf) return Inf;  // (a target outside the frames, or one that may not stand)
    if (shows[j] != shows[j - 1]) {
      total += multiplier * static_cast<double>(c.ChangeBytes(shows[j - 1], shows[j]));
    }
  }
  return total;
}

// The least cost of all ways, tried one by one.
double Least(const ScheduleCosts& c, double multiplier, const std::vector<bool>& cut,
             bool forceCuts) {
  const size_t n = c.Frames();
  std::vector<long> shows(n);
  double least = Inf;
  std::vector<int> s(n, 0);
  for (;;) {
    for (size_t j = 0; j < n; ++j) shows[j] = static_cast<long>(j) - c.reach + s[j];
    least = std::min(least, CostOf(c, shows, multiplier, cut, forceCuts));
    size_t j = 0;
    while (j < n && ++s[j] == c.Window()) s[j++] = 0;
    if (j == n) return least;
  }
}

std::vector<long> Shows(const Schedule& s) {
  return std::vector<long>(s.shows.begin(), s.shows.end());
}

TEST(PictureSchedule, FindsTheLeastCostOfAllWays) {
  std::mt19937 rng(7);
  int tried = 0;
  for (int round = 0; round < 300; ++round) {
    const size_t n = 1 + rng() % 6;
    const int reach = 1 + static_cast<int>(rng() % 2);
    ScheduleCosts c = Costs(
        n, reach, [&](size_t, long) { return rng() % 8 == 0 ? Inf : double(rng() % 1000); }, 0, 0);
    for (size_t& b : c.change) b = rng() % 300;
    for (size_t& b : c.whole) b = 200 + rng() % 300;
    std::vector<bool> cut(n, false);
    for (size_t j = 1; j < n; ++j) cut[j] = rng() % 5 == 0;
    const bool forceCuts = rng() % 2 == 0;
    const double multiplier = std::exp2(static_cast<double>(rng() % 12)) / 16;
    SCOPED_TRACE("round " + std::to_string(round));
    const Schedule s = ArrangeSchedule(c, multiplier, cut, forceCuts);
    const double least = Least(c, multiplier, cut, forceCuts);
    if (least == Inf) {
      EXPECT_TRUE(s.shows.empty());
      continue;
    }
    ++tried;
    ASSERT_EQ(s.shows.size(), n);
    EXPECT_NEAR(CostOf(c, Shows(s), multiplier, cut, forceCuts), least, 1e-6 * least);
    // What it says of each frame is what its way costs there.
    for (size_t j = 0; j < n; ++j) {
      EXPECT_EQ(s.errors[j], ErrorAt(c, j, static_cast<long>(s.shows[j])));
      const size_t bytes =
          j == 0 ? c.whole[s.shows[0]]
          : s.shows[j] != s.shows[j - 1] || (forceCuts && cut[j])
              ? c.ChangeBytes(static_cast<long>(s.shows[j - 1]), static_cast<long>(s.shows[j]))
              : 0;
      EXPECT_EQ(s.bytes[j], bytes);
    }
  }
  EXPECT_GT(tried, 200);
}

// A pan: the further a target from its frame, the larger its error. Changes cheap for their
// error: every frame shows its own picture. Changes dear: as few as the reach allows, none
// of them further from its frame than the reach.
TEST(PictureSchedule, ShowsEachFramesOwnPictureOrHoldsWithinTheReach) {
  const size_t n = 12;
  const auto pan = [](size_t j, long m) { return 100.0 * std::abs(m - static_cast<long>(j)); };
  const std::vector<bool> noCuts(n, false);
  for (int reach : {1, 2, 6}) {
    SCOPED_TRACE("reach " + std::to_string(reach));
    const ScheduleCosts c = Costs(n, reach, pan, 10, 50);
    const Schedule cheap = ArrangeSchedule(c, 1, noCuts, true);
    ASSERT_EQ(cheap.shows.size(), n);
    for (size_t j = 0; j < n; ++j) EXPECT_EQ(cheap.shows[j], j);
    EXPECT_EQ(cheap.bytes[0], 50u);
    const Schedule dear = ArrangeSchedule(c, 1e6, noCuts, true);
    ASSERT_EQ(dear.shows.size(), n);
    size_t changes = 0;
    for (size_t j = 0; j < n; ++j) {
      EXPECT_LE(std::abs(static_cast<long>(dear.shows[j]) - static_cast<long>(j)), reach);
      changes += j > 0 && dear.shows[j] != dear.shows[j - 1];
    }
    // A target stands for at most 2 x reach + 1 frames; the first's, for reach + 1.
    const size_t fewest = (n - (reach + 1) + 2 * reach) / (2 * reach + 1);
    EXPECT_EQ(changes, fewest);
  }
}

// The first frame, and with forceCuts the frame at a cut, show their own picture, changed to
// even where holding the one before would cost nothing.
TEST(PictureSchedule, TheFirstFrameAndCutsShowTheirOwnPicture) {
  const size_t n = 8;
  // Every target fits every frame but the frame's own fits best; changes are dear.
  const ScheduleCosts c = Costs(
      n, 3, [](size_t j, long m) { return m == static_cast<long>(j) ? 0.0 : 1.0; }, 100, 400);
  std::vector<bool> cut(n, false);
  cut[5] = true;
  const Schedule forced = ArrangeSchedule(c, 1e3, cut, true);
  ASSERT_EQ(forced.shows.size(), n);
  EXPECT_EQ(forced.shows[0], 0u);
  EXPECT_EQ(forced.shows[5], 5u);
  EXPECT_GT(forced.bytes[5], 0u);
  const Schedule free = ArrangeSchedule(c, 1e3, cut, false);
  ASSERT_EQ(free.shows.size(), n);
  EXPECT_EQ(free.shows[0], 0u);
  EXPECT_EQ(free.bytes[5], 0u);  // the cut is held over like any frame
}

}  // namespace
