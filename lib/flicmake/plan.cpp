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

  j.speed = o.speed ? *o.speed : fli ? 5 : 70;
  char text[160];
  if (!o.speed && (in.video || o.fps > 0)) {
    const double fps = in.video && o.fps == 0 ? in.fps : o.fps;
    j.inputPeriod = 100 / fps;
    j.speed = SpeedFor(j.kind, j.inputPeriod);
    std::snprintf(text, sizeof text, "%s%.4g frames a second",
                  o.fps > 0 ? "--fps " : "the video's ", fps);
    j.rate = text;
  } else {
    j.rate = o.speed ? "--speed " + std::to_string(j.speed)
                     : std::string("the default speed, ") + (fli ? "5 ticks" : "70 ms") +
                           " (--fps or --speed sets another)";
  }
  j.period = PeriodOf(j.kind, j.speed);
  j.full = FullPlan(in.size(), j.kind, j.speed, j.inputPeriod);
  if (fli && j.inputPeriod > 0 && std::fabs(j.inputPeriod - j.period) >= 0.5) {
    std::snprintf(text, sizeof text,
                  "no FLI speed (whole ticks of 1/70 s) shows a frame every %.4g ms: speed %u "
                  "shows one every %u ms, and the frames are held or passed over to keep their "
                  "time",
                  j.inputPeriod * 10, j.speed, j.period * 10);
    j.timing = text;
  }

  const bool fitting = o.fit || (j.playerFile && !o.noFit && !o.noPad && !o.padTo);
  j.budget = o.fit ? *o.fit : fitting ? ExpectedAnimationLength : 0;
  j.padTo = o.fit                      ? *o.fit
            : o.padTo                  ? *o.padTo
            : j.playerFile && !o.noPad ? ExpectedAnimationLength
                                       : 0;
  return {};
}

}  // namespace flicmake
