/*
 * Turns the settings and the input into a job, each step building on the one before. The output's
 * name tells whether the file is the player's and, when no kind is set, which kind it is. Then
 * come the input's clock in hundredths of a second, the speed, the full plan with its period, and
 * last the lengths to fit in and pad to.
 */
#include "lib/flicmake/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "lib/flicmake/files.h"
#include "lib/flicmake/timing.h"
#include "player/player.h"

namespace flicmake {

namespace fs = std::filesystem;

bool IsPlayerFile(const std::string& path) {
  const fs::path p(path);
  return Lower(p.filename().string()) == "vkr.lib" &&
         Lower(p.parent_path().filename().string()) == "gameres";
}

const char* KindName(flicenc::FileKind kind) {
  return kind == flicenc::FileKind::Fli ? "FLI" : "FLC";
}

// A kind that is set wins over the extension; without one, any ending but .fli gives FLC.
flicenc::FileKind KindOf(const Settings& o) {
  using flicenc::FileKind;
  return o.kind                                                     ? *o.kind
         : Lower(fs::path(o.output).extension().string()) == ".fli" ? FileKind::Fli
                                                                    : FileKind::Flc;
}

Error PlanJob(const Settings& o, const Input& in, Job* job) {
  using flicenc::FileKind;
  Job& j = *job;
  j.kind = KindOf(o);
  const bool fli = j.kind == FileKind::Fli;
  j.playerFile = IsPlayerFile(o.output);

  // The input's time: a video's own (or its frames at --fps), pictures at --fps or a
  // period of the speed each.
  Clock& clock = j.clock;
  char text[200];
  const uint32_t given = o.speed ? *o.speed : fli ? 5 : 70;
  if (in.video) {
    // Seconds become hundredths: a frame at 0.04 s starts at 4.
    for (double t : in.starts) clock.starts.push_back(100 * t);
    clock.end = 100 * in.end;
    clock.everyFrame = in.animation && o.fps == 0;
  } else {
    clock = Clock::Even(in.size(), o.fps > 0 ? 100 / o.fps : PeriodOf(j.kind, given), true);
  }
  // A set speed, or the default for pictures without a frame rate, is taken as it is; otherwise
  // the speed is chosen from the clock.
  j.speed = o.speed || (!in.video && o.fps == 0) ? given : SpeedForClock(j.kind, clock);
  if (o.speed) {
    j.rate = "--speed " + std::to_string(j.speed);
  } else if (o.fps > 0) {
    std::snprintf(text, sizeof text, "--fps %.4g frames a second", o.fps);
    j.rate = text;
  } else if (in.video) {
    double shortest = INFINITY, longest = 0;
    for (size_t i = 0; i < clock.size(); ++i) {
      shortest = std::min(shortest, clock.Lasts(i));
      longest = std::max(longest, clock.Lasts(i));
    }
    // Lengths less than 0.1 hundredths (1 ms) apart count as one rate: frames of 4 hundredths read
    // as 25 a second.
    if (longest - shortest < 0.1) {
      std::snprintf(text, sizeof text, "the video's own time, %.4g frames a second",
                    100 / ((shortest + longest) / 2));
    } else {
      std::snprintf(text, sizeof text, "the video's own time, frames of %.4g to %.4g ms",
                    10 * shortest, 10 * longest);
    }
    j.rate = text;
  } else {
    j.rate = std::string("the default speed, ") + (fli ? "5 ticks" : "70 ms") +
             " (--fps or --speed sets another)";
  }
  j.full = FullPlan(clock, j.kind, j.speed);
  j.period = j.full.period;
  // This needs the full plan, as the count depends on the period; on failure budget and padTo are
  // not yet set.
  if (j.full.frames.size() > MaxFileFrames) {
    return Failed("a frame every " + Grouped(j.period * 10u) + " ms for the " +
                  Grouped(static_cast<uint64_t>(clock.end / 100)) +
                  " s taken would be more than 65,535 frames: take less (--duration) or a "
                  "longer --speed");
  }
  // FLI speeds are whole ticks of 1/70 s: where the period that an FLC file would take for
  // the input's time is none of theirs, say so.
  const unsigned wanted = PeriodOf(FileKind::Flc, SpeedForClock(FileKind::Flc, clock));
  if (fli && !o.speed && (in.video || o.fps > 0) && wanted != j.period) {
    std::snprintf(text, sizeof text,
                  "no FLI speed (whole ticks of 1/70 s) shows a frame every %u ms: speed %u "
                  "shows one every %u ms, and the frames are held or passed over to keep their "
                  "time",
                  wanted * 10, j.speed, j.period * 10);
    j.timing = text;
  }

  // The player's file is fitted without being asked, unless noFit, noPad or padTo is set. With
  // noFit alone it has no budget but is still padded to ExpectedAnimationLength.
  const bool fitting = o.fit || (j.playerFile && !o.noFit && !o.noPad && !o.padTo);
  j.budget = o.fit ? *o.fit : fitting ? ExpectedAnimationLength : 0;
  j.padTo = o.fit                      ? *o.fit
            : o.padTo                  ? *o.padTo
            : j.playerFile && !o.noPad ? ExpectedAnimationLength
                                       : 0;
  return {};
}

}  // namespace flicmake
