/*
 * Prices every picture change, then finds the cheapest way through the frames. MeasureSchedule
 * fills the tables of errors and change bytes, working on the frames in parallel. ArrangeSchedule
 * only reads them, so it can run again at another multiplier without measuring anew: it goes
 * forward keeping each state's least cost and the state it came from, then back from the cheapest
 * last state to read off the targets.
 */
#include "lib/flicmake/picture_schedule.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lib/flicmake/parallel.h"

namespace flicmake {

// Changed pixels with one or two equal ones between them share a span. Changes at 4 and 7 make one
// span of 2 + 4 = 6 bytes, no more than two of 3 each; for 4 and 8 one span would take 7, so a
// third equal pixel ends it.
size_t SpanBytes(const uint8_t* a, const uint8_t* b, int width) {
  size_t row = 0;
  for (int x = 0; x < width;) {
    if (a[x] == b[x]) {
      ++x;
      continue;
    }
    int end = x + 1, gap = 0;
    for (int u = x + 1; u < width && gap <= 2; ++u) {
      if (a[u] != b[u]) {
        end = u + 1;
        gap = 0;
      } else {
        ++gap;
      }
    }
    // Equal pixels in the gaps are tested too, since a run would paint them as well.
    bool one = true;
    for (int u = x + 1; u < end && one; ++u) one = b[u] == b[x];
    row += 2 + (one ? 1 : static_cast<size_t>(end - x));
    x = end;
  }
  return row;
}

size_t ScheduleCosts::ChangeBytes(long m, long later) const {
  // The same target, an earlier one, or one more than Window() ahead has no entry in the table and
  // counts as a whole picture.
  const long e = later - m - 1;
  if (e < 0 || e >= Window()) return whole[static_cast<size_t>(later)];
  return change[static_cast<size_t>(m) * Window() + static_cast<size_t>(e)];
}

ScheduleCosts MeasureSchedule(const Work& work, const IndexedFrames& frames,
                              const std::vector<Bytes>* rgbFrames, const Plan& plan,
                              const std::vector<bool>& cut, std::vector<size_t> whole, int reach) {
  ScheduleCosts costs;
  costs.reach = reach;
  costs.whole = std::move(whole);
  const int window = costs.Window();
  const size_t n = plan.frames.size();
  const uint16_t width = frames.width, height = frames.height;
  std::vector<size_t> scene(n, 0);
  // A running count of cuts numbers the scenes: with cuts at 3 and 7, frames 3 to 6 are scene 1.
  for (size_t j = 1; j < n; ++j) scene[j] = scene[j - 1] + cut[j];
  costs.error.assign(n * window, std::numeric_limits<double>::infinity());
  costs.change.assign(n * window, 0);
  // Each j writes only its own entries of error and change, so the threads need no lock.
  ParallelFor(work.threads, n, [&](size_t j) {
    const Bytes* palette = &frames.Palette(plan.frames[j]);
    const ShownPalette colours(*palette);
    Bytes own;  // (the colours of frame j's target, when the input's are not given)
    if (rgbFrames == nullptr) {
      const Bytes& pixels = frames.pixels[plan.frames[j]];
      own.resize(3 * pixels.size());
      for (size_t p = 0; p < pixels.size(); ++p) {
        for (int c = 0; c < 3; ++c)
          own[3 * p + c] = static_cast<uint8_t>(colours.rgb[pixels[p]][c]);
      }
    }
    const Bytes& rgb = rgbFrames != nullptr ? (*rgbFrames)[plan.frames[j]] : own;
    for (int s = 0; s < window; ++s) {
      const long at = static_cast<long>(j) - reach + s;
      if (at < 0 || at >= static_cast<long>(n)) continue;
      const size_t m = static_cast<size_t>(at);
      // Palettes are compared by address. Past this test the target's indices can be read through
      // frame j's colours; otherwise the error stays infinite.
      if (scene[m] != scene[j] || &frames.Palette(plan.frames[m]) != palette) continue;
      const Bytes& target = frames.pixels[plan.frames[m]];
      double sum = 0;
      for (size_t y = 0; y < height; y += 2) {
        const size_t row = y * width;
        for (size_t x = 0; x < width; x += 2) {
          const int* c = colours.rgb[target[row + x]];
          const uint8_t* want = rgb.data() + 3 * (row + x);
          const int r = c[0] - want[0], g = c[1] - want[1], b = c[2] - want[2];
          sum += r * r + g * g + b * b;
        }
      }
      // One pixel in four was summed: at 320 x 200, 16,000 stand for 64,000.
      costs.error[j * window + static_cast<size_t>(s)] = 4 * sum;
    }
    const Bytes& a = frames.pixels[plan.frames[j]];
    // Changes are measured across cuts and palettes too, as the way may lead from one scene into
    // the next.
    for (size_t e = 0; e < static_cast<size_t>(window) && j + 1 + e < n; ++e) {
      const size_t later = j + 1 + e;
      const Bytes& b = frames.pixels[plan.frames[later]];
      size_t bytes = 0, firstRow = height, lastRow = 0;
      for (size_t y = 0; y < height; ++y) {
        const size_t row = y * width;
        if (std::memcmp(a.data() + row, b.data() + row, width) == 0) continue;
        bytes += SpanBytes(a.data() + row, b.data() + row, width);
        firstRow = std::min(firstRow, y);
        lastRow = y;
      }
      // Each row from the first changed to the last adds a byte, unchanged ones between them
      // included: changes in rows 10 and 14 alone add 5. Equal pictures stay at 0.
      if (bytes > 0) bytes += LineDeltaChunkBytes + lastRow + 1 - firstRow;
      bytes = std::min(bytes, costs.whole[later]);
      if (&frames.Palette(plan.frames[later]) != &frames.Palette(plan.frames[j])) {
        bytes += PaletteChunkBytes;
      }
      costs.change[j * window + e] = bytes;
    }
  });
  return costs;
}

Schedule ArrangeSchedule(const ScheduleCosts& costs, double multiplier,
                         const std::vector<bool>& cut, bool forceCuts) {
  const size_t n = costs.Frames();
  const int reach = costs.reach, window = costs.Window();
  const double inf = std::numeric_limits<double>::infinity();
  // cost[j x window + s]: the least cost (error + multiplier x bytes) of frames 0 to j with
  // frame j showing the target of j - reach + s; from[j x window + s]: the state of frame
  // j - 1 it came from. The first frame, and a cut shown whole, show their own target.
  std::vector<double> cost(n * window);
  std::vector<int> from(n * window);
  auto allowed = [&](size_t j, int s) {
    return costs.error[j * window + s] < inf && (!(j == 0 || (forceCuts && cut[j])) || s == reach);
  };
  for (int s = 0; s < window; ++s) {
    cost[s] = inf;
    from[s] = -1;
    if (allowed(0, s)) {
      // Only s == reach is allowed at frame 0, so this reads whole[0].
      cost[s] = multiplier * static_cast<double>(costs.whole[static_cast<size_t>(s - reach)]) +
                costs.error[s];
    }
  }
  for (size_t j = 1; j < n; ++j) {
    const bool mustChange = forceCuts && cut[j];
    for (int s = 0; s < window; ++s) {
      const size_t here = j * window + s;
      cost[here] = inf;
      from[here] = -1;
      if (!allowed(j, s)) continue;
      const long m = static_cast<long>(j) - reach + s;
      double least = inf;
      int came = -1;
      // From s + 1 on the frame before: the same target, held; from the states below
      // it: an earlier target, changed.
      for (int r = 0; r < window && r <= s + 1; ++r) {
        const double before = cost[(j - 1) * window + r];
        if (before == inf) continue;
        const long previous = static_cast<long>(j) - 1 - reach + r;
        double c = before;
        if (previous == m) {
          if (mustChange) continue;
        } else {
          c += multiplier * static_cast<double>(costs.ChangeBytes(previous, m));
        }
        // On equal cost the lower r stays, so a hold, tried last, must be strictly cheaper to win.
        if (c < least) least = c, came = r;
      }
      if (came < 0) continue;
      cost[here] = least + costs.error[here];
      from[here] = came;
    }
  }
  Schedule out;
  if (n == 0) return out;
  const size_t last = (n - 1) * window;
  int s = -1;
  for (int r = 0; r < window; ++r) {
    if (cost[last + r] < inf && (s < 0 || cost[last + r] < cost[last + s])) s = r;
  }
  if (s < 0) return out;
  out.shows.resize(n);
  out.errors.resize(n);
  out.bytes.assign(n, 0);
  // from holds the state of the frame before, so the targets come out last frame first. Frame 0
  // leaves s at -1, which is not read again.
  for (size_t j = n; j-- > 0;) {
    out.shows[j] = j + static_cast<size_t>(s) - reach;
    out.errors[j] = costs.error[j * window + static_cast<size_t>(s)];
    s = from[j * window + static_cast<size_t>(s)];
  }
  out.pictureErrors.resize(n);
  for (size_t a = 0; a < n;) {
    size_t b = a + 1;
    while (b < n && out.shows[b] == out.shows[a]) ++b;
    // k is the frame of the run nearest the target's own. Target 12 shown by frames 10 to 14 is
    // judged at 12; shown by 13 to 15, at 13, one entry below reach.
    const size_t m = out.shows[a], k = std::clamp(m, a, b - 1);
    const double e = costs.error[k * window + static_cast<size_t>(reach) + m - k];
    std::fill(out.pictureErrors.begin() + a, out.pictureErrors.begin() + b, e);
    a = b;
  }
  out.bytes[0] = costs.whole[out.shows[0]];
  for (size_t j = 1; j < n; ++j) {
    if (out.shows[j] != out.shows[j - 1] || (forceCuts && cut[j])) {
      out.bytes[j] =
          costs.ChangeBytes(static_cast<long>(out.shows[j - 1]), static_cast<long>(out.shows[j]));
    }
  }
  return out;
}

}  // namespace flicmake
