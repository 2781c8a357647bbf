/*
 * Fills a Job from the settings and the input: the kind of file, its speed and period, the byte
 * budget and the padding. The kind is settled first, since the default, the conversion and the
 * limit of the speed all depend on it.
 */
#include "plan.h"

#include <algorithm>
#include <filesystem>

#include "files.h"
#include "fit.h"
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

Error PlanJob(const Options& o, const Input& in, Job* job) {
  using flicenc::FileKind;
  Job& j = *job;
  j.kind = o.kind                                                     ? *o.kind
           : Lower(fs::path(o.output).extension().string()) == ".fli" ? FileKind::Fli
                                                                      : FileKind::Flc;
  const bool fli = j.kind == FileKind::Fli;
  j.playerFile = IsPlayerFile(o.output);

  j.speed = o.speed ? *o.speed : fli ? 5 : 70;
  if (!o.speed && (in.video || o.fps > 0)) {
    const double fps = in.video ? in.fps : o.fps;
    // 25 frames a second make 100 / 25 = 4 hundredths of a second. Above 200 the rounding would
    // give 0, hence the floor of 1.
    j.speed = SpeedFor(j.kind, std::max(1u, static_cast<unsigned>(100 / fps + 0.5)));
  }
  if (j.speed > (fli ? MaxFliSpeed : MaxFlcSpeed)) {
    return Error{StatusUsage, "--speed " + std::to_string(j.speed) +
                                  " is too slow: the player keeps at most " +
                                  (fli ? "4,587 ticks (65,528 ms)" : "65,535 ms") + " per frame"};
  }
  j.period = PeriodOf(j.kind, j.speed);

  const bool fitting = o.fit || (j.playerFile && !o.noFit && !o.noPad && !o.padTo);
  j.budget = o.fit ? *o.fit : fitting ? ExpectedAnimationLength : 0;
  // For the player's file --no-fit drops only the budget and the padding stays; --no-pad drops
  // both. A --fit value serves as budget and length alike, ahead of --pad-to.
  j.padTo = o.fit                      ? *o.fit
            : o.padTo                  ? *o.padTo
            : j.playerFile && !o.noPad ? ExpectedAnimationLength
                                       : 0;
  return {};
}

}  // namespace flicmake
