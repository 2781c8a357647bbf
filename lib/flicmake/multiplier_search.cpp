#include "lib/flicmake/multiplier_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "lib/flicmake/fitter.h"
#include "lib/flicmake/progress.h"
#include "lib/flicmake/quality.h"

namespace flicmake {

namespace {

// A frame without chunks: the picture stays.
constexpr size_t EmptyFrameBytes = FrameHeaderSize;
// The multipliers searched, and the tries of the search (in their logarithm): from the
// estimates over all of them, then near the one encoded, then the share of frames at the
// finer of two neighbouring ones.
constexpr double LeastMultiplier = 1;
constexpr int WideSteps = 5;
constexpr int NarrowSteps = 3;
constexpr int ShareSteps = 3;
// The narrow search's bounds around the multiplier of the wide one, in its logarithm.
constexpr double NarrowBelow = 1.5;
constexpr double NarrowAbove = 0.5;
// The encodings of the narrow search's choice at most; one that leaves at most a
// BudgetLeftOver-th of the budget unused is kept as it is, and the share is searched no
// finer than FinestShare. Over the budget at no share, the coarse multiplier grows by
// CoarseStep.
constexpr int MostEncodings = 8;
constexpr size_t BudgetLeftOver = 500;
constexpr double FinestShare = 1.0 / 64;
constexpr double CoarseStep = 1.05;
// In the schedule of whole pictures, the frames of the file show the target of a frame at
// most ScheduleSeconds before or after them (at least LeastReach frames, at most
// MostReach): a picture may be held over a second or two where the content needs it (a
// terminal's text scrolled less often than it scrolls, but whole). The longest stretch of
// frames that takes one way (spans or the schedule) as a whole.
constexpr double ScheduleSeconds = 1;
constexpr int LeastReach = 6, MostReach = 50;
constexpr size_t StretchFrames = 50;
// How much less a stretch must cost with the schedule than with spans as first encoded to
// take it (the spans gain more from the search that follows).
constexpr double ScheduleBetter = 0.9;
// The PSNR (dB) of pictures the palette holds, and the least of frames a person takes for
// a likeness of the input (below it, flicmake notes a clip as too long for its bytes).
constexpr double ExactPsnr = 40;
constexpr double LeastPsnr = 20;

// The frames that take the schedule at multiplier: the stretches (scenes, cut in pieces of
// at most StretchFrames) whose error plus the multiplier times their bytes is less with the
// schedule, as estimated, than with spans, as encoded (spans). A stretch that follows one
// of spans begins with a change.
//
// Where the schedule's pictures are exact (the palette holds them: ExactPsnr) and spans
// leave the frames far from the input (below LeastPsnr), the schedule is taken whatever
// the error at the frames' times: a picture that spans have changed in part there (a
// terminal's text, half of it scrolled) is close to no frame of the input and unreadable,
// and its error at its time is no smaller than a whole picture's held a little long;
// fewer whole pictures, each that of a frame of its time, are pictures of the clip. Where
// every picture is a likeness anyway (footage, a fractal), one mended in part is one too,
// and spans keep more of the motion.
struct Stretches {
  std::vector<bool> scheduled;  // the frames in the schedule's stretches
  std::vector<bool> whole;      // those of them whose held pictures take no spans
};
Stretches ScheduledStretches(Fitter& fitter, const Fitter::Try& spans, double multiplier,
                             bool forceCuts, size_t n, size_t pixels) {
  const Schedule schedule = fitter.Arrange(multiplier, forceCuts);
  Stretches out;
  std::vector<bool>& scheduled = out.scheduled;
  scheduled.assign(n, false);
  out.whole.assign(n, false);
  if (schedule.shows.empty()) return out;
  for (size_t begin = 0; begin < n;) {
    size_t end = begin + 1;
    while (end < n && end - begin < StretchFrames && !fitter.Cut(end)) ++end;
    // Errors and costs of bytes, with spans and with the schedule, and the error of the
    // schedule's pictures as pictures of their time.
    double spansError = 0, spansBytes = 0, wholeError = 0, wholeBytes = 0, pictureError = 0;
    for (size_t j = begin; j < end; ++j) {
      spansError += spans.frameErrors[j];
      spansBytes += multiplier * static_cast<double>(spans.frameBytes[j]);
      wholeError += schedule.errors[j];
      pictureError += schedule.pictureErrors[j];
      wholeBytes += multiplier * static_cast<double>(EmptyFrameBytes + schedule.bytes[j]);
    }
    if (begin > 0 && !scheduled[begin - 1] && schedule.bytes[begin] == 0) {
      wholeBytes += multiplier * static_cast<double>(fitter.WholeBytes(schedule.shows[begin]));
    }
    const double samples = 3.0 * static_cast<double>(pixels) * static_cast<double>(end - begin);
    const bool smeared =
        Psnr(pictureError / samples) >= ExactPsnr && Psnr(spansError / samples) < LeastPsnr;
    if (smeared || wholeError + wholeBytes < ScheduleBetter * (spansError + spansBytes)) {
      std::fill(scheduled.begin() + begin, scheduled.begin() + end, true);
      std::fill(out.whole.begin() + begin, out.whole.begin() + end, smeared);
    }
    begin = end;
  }
  return out;
}

// The fewest bytes of any file the search can make (0: not known): the header and a first
// frame, which shows the first input frame whole in every plan.
size_t LeastFileBytes(const IndexedFrames& frames, flicenc::FileKind kind) {
  const flicenc::EncodedFrame first = flicenc::EncodeFrame(
      kind, frames.width, frames.height, nullptr, nullptr, frames.pixels[0].data(),
      frames.Palette(0).data(), false, flicenc::Picture::Auto);
  return first.error.empty() ? FlicHeaderSize + first.bytes.size() : 0;  // (else the search
                                                                         // says why)
}

}  // namespace

Error Fit(const Work& work, const IndexedFrames& frames, const std::vector<Bytes>* rgb,
          const Clock& clock, const std::vector<size_t>& sceneStarts, const Plan& full,
          Encoded lossless, flicenc::FileKind kind, size_t budget,
          const std::vector<std::string>& names, FitResult* result) {
  FitResult& r = *result;
  r.lossless = lossless.bytes;
  r.plan = full;
  if (lossless.bytes <= budget) {
    r.encoded = std::move(lossless);
    return {};
  }
  r.fitted = true;
  lossless = Encoded();
  // Whether even the smallest file the search can make is too long, known at once.
  const size_t least = LeastFileBytes(frames, kind);
  if (least > budget) {
    return Failed("the animation takes " + Grouped(least) +
                  " bytes even as its first picture alone, more than " + Grouped(budget) +
                  "; nothing was written");
  }

  Phase progress(work, "fitting into " + Grouped(budget) + " bytes",
                 1 + WideSteps + 1 + NarrowSteps + ShareSteps + 1, "tries");
  // The largest multiplier first: whether the animation fits at all. When even its frames
  // holding the first picture take too many bytes (16 each), the period is two times the
  // first, or three, ... (each showing the input frame due at its time).
  Plan plan;
  std::unique_ptr<Fitter> made;
  bool forceCuts = true;
  Encoded fallback;  // the file at the largest multiplier, kept when no other fits
  Fitter::Try most;
  for (unsigned stride = 1;; ++stride) {
    plan = FitPlan(clock, kind, full, stride);
    const int reach = std::clamp(static_cast<int>(std::lround(100 * ScheduleSeconds / plan.period)),
                                 LeastReach, MostReach);
    made = std::make_unique<Fitter>(work, frames, rgb, plan, sceneStarts, kind, names, reach);
    forceCuts = true;
    fallback = Encoded();
    if (Error e = made->Run(LargestMultiplier, forceCuts, &fallback, &most)) return e;
    if (most.bytes > budget && made->Cuts() > 0) {
      forceCuts = false;  // the cuts do not fit as whole pictures: they are fitted as the rest
      fallback = Encoded();
      if (Error e = made->Run(LargestMultiplier, forceCuts, &fallback, &most)) return e;
    }
    if (most.bytes <= budget) break;
    if (plan.frames.size() == 1 || plan.period >= LongestPeriod()) {
      return Failed("the animation takes " + Grouped(most.bytes) +
                    " bytes even as its first picture alone, more than " + Grouped(budget) +
                    "; nothing was written");
    }
  }
  progress.Step();
  r.plan = plan;
  Fitter& fitter = *made;
  const size_t n = plan.frames.size();
  // Then the least that fits. The multiplier whose estimate meets the budget, by
  // bisection of its logarithm, from the estimates alone (the rows' choices without their
  // encoding, a fifth of the time), with spans everywhere; then it is encoded. At that
  // multiplier each stretch of frames takes the way of less error and bytes: spans, as
  // encoded, or the schedule; when some take the schedule, that is encoded too. Then,
  // against the budget scaled by what the encoding took of its estimate, the multiplier
  // again, nearby, and the share of frames at the one below it; then encoded, with that
  // share searched again between those encoded until one fits with little of the budget
  // left. Of all that fit, the one of least error is kept.
  struct Found {
    Fitter::Try chosen;
    Encoded encoded;
    Fitter::Multipliers fits;
    size_t scheduled = 0;  // frames in the schedule's stretches
    bool any = false;
  };
  Found found;
  double low = std::log2(LeastMultiplier), high = std::log2(LargestMultiplier);
  for (int i = 0; i < WideSteps; ++i) {
    const double middle = (low + high) / 2;
    Fitter::Try t;
    if (Error e = fitter.Run(std::exp2(middle), forceCuts, nullptr, &t)) return e;
    progress.Step();
    (t.bytes <= budget ? high : low) = middle;
  }
  // Multipliers of the search encoded: kept when they fit with less error than those kept
  // before.
  auto encode = [&](const Fitter::Multipliers& m, Fitter::Try* t) -> Error {
    Encoded e;
    if (Error failed = fitter.Run(m, forceCuts, &e, t)) return failed;
    progress.Step();
    if (t->bytes <= budget && (!found.any || t->error < found.chosen.error)) {
      found.chosen = *t;
      found.fits = m;
      found.scheduled = fitter.ScheduledFrames();
      found.encoded = std::move(e);
      found.any = true;
    }
    return {};
  };
  const double at = std::exp2(high);
  Fitter::Try coarse;
  if (Error e = encode({at, at, 0}, &coarse)) return e;
  const Stretches stretches =
      ScheduledStretches(fitter, coarse, at, forceCuts, n, size_t{frames.width} * frames.height);
  const std::vector<bool>& scheduled = stretches.scheduled;
  fitter.UseSchedule(stretches.scheduled, stretches.whole);
  // The try with spans everywhere measured what they cost; where the schedule is taken,
  // it is kept only for want of one with it that fits (its error is smaller at the
  // frames' times, counting its smeared pictures once).
  Found spansOnly;
  if (std::find(scheduled.begin(), scheduled.end(), true) != scheduled.end()) {
    spansOnly = std::move(found);
    found = Found();
    progress.Extend(1);
    if (Error e = encode({at, at, 0}, &coarse)) return e;
  }
  {
    const double target =
        budget * static_cast<double>(coarse.estimate) / static_cast<double>(coarse.bytes);
    double narrowLow = high - NarrowBelow, narrowHigh = high + NarrowAbove;
    for (int i = 0; i < NarrowSteps; ++i) {
      const double middle = (narrowLow + narrowHigh) / 2;
      Fitter::Try t;
      if (Error e = fitter.Run(std::exp2(middle), forceCuts, nullptr, &t)) return e;
      progress.Step();
      (t.bytes <= target ? narrowHigh : narrowLow) = middle;
    }
    Fitter::Multipliers m{std::exp2(narrowHigh), std::exp2(narrowLow), 0};
    // The share between those known to give fewer bytes than a target (none) and more
    // (all).
    double none = 0, all = 1;
    auto share = [&](double goal) -> Error {
      for (int i = 0; i < ShareSteps; ++i) {
        m.share = (none + all) / 2;
        Fitter::Try t;
        if (Error e = fitter.Run(m, forceCuts, nullptr, &t)) return e;
        progress.Step();
        (t.bytes <= goal ? none : all) = m.share;
      }
      m.share = none;
      return {};
    };
    if (Error e = share(target)) return e;
    // Encoded; again where the encoding missed the budget or left more than a
    // BudgetLeftOver-th of it, with the share searched again, between the largest share
    // encoded that fits and the least that does not, against the budget scaled by what
    // this encoding took of its estimate, until that finds no other share; over the budget
    // at no share, the next multiplier up.
    double fitsAt = -1, overAt = 1;  // (-1: none encoded fits yet)
    for (int i = 0; i < MostEncodings; ++i) {
      if (i > 0) progress.Extend(1);
      Fitter::Try t;
      if (Error e = encode(m, &t)) return e;
      const double goal = budget * static_cast<double>(t.estimate) / static_cast<double>(t.bytes);
      if (t.bytes <= budget) {
        if (budget - t.bytes <= budget / BudgetLeftOver) break;
        fitsAt = m.share;
      } else if (m.share > 0) {
        overAt = m.share;
      } else {
        m.coarse *= CoarseStep;
        continue;
      }
      if (overAt - fitsAt < FinestShare) break;
      const double encodedShare = m.share;
      none = std::max(fitsAt, 0.0);
      all = overAt;
      progress.Extend(ShareSteps);
      if (Error e = share(goal)) return e;
      if (m.share == encodedShare || m.share == fitsAt) break;
    }
  }
  Fitter::Try chosen;
  if (!found.any && spansOnly.any) found = std::move(spansOnly);
  if (found.any) {
    r.encoded = std::move(found.encoded);
    chosen = std::move(found.chosen);
    r.multiplier = found.fits.share > 0 ? found.fits.fine : found.fits.coarse;
  } else {
    r.encoded = std::move(fallback);
    chosen = std::move(most);
    r.multiplier = LargestMultiplier;
  }
  r.cuts = fitter.Cuts();
  r.cutsWhole = forceCuts;
  r.pictures = chosen.pictures;
  r.scheduled = found.any ? found.scheduled : 0;
  r.psnr = Psnr(chosen.error / (3.0 * frames.width * frames.height * n));
  return {};
}

}  // namespace flicmake
