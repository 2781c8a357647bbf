// flicmake: what to make of the input: the kind of file, its pacing, and the length to fit
// in and to pad to.
#ifndef LIB_FLICMAKE_PLAN_H
#define LIB_FLICMAKE_PLAN_H

#include <string>

#include "lib/flicmake/common.h"
#include "lib/flicmake/encode.h"
#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/inputs.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

struct Job {
  flicenc::FileKind kind = flicenc::FileKind::Flc;
  uint32_t speed = 0;       // the header's speed (ms for FLC, 1/70 s ticks for FLI)
  unsigned period = 0;      // hundredths of a second the player shows each frame at it
  bool playerFile = false;  // the output is .../gameres/vkr.lib
  size_t budget = 0;        // the length to fit in; 0: no fitting
  uint32_t padTo = 0;       // the length to pad to; 0: none
  Clock clock;              // the input's time
  std::string rate;         // where the pacing comes from, for the summary
  std::string timing;       // when the file cannot keep the input's pacing exactly: how not
  Plan full;                // the file without loss
};

// The kind of file the settings ask for: theirs, or FLI for an output ending in .fli.
flicenc::FileKind KindOf(const Settings& settings);

// The job for the settings (CheckSettings has taken them) and what was read.
Error PlanJob(const Settings& settings, const Input& input, Job* job);

// Whether path names the player's own file: .../gameres/vkr.lib, letter case aside.
bool IsPlayerFile(const std::string& path);

const char* KindName(flicenc::FileKind kind);

}  // namespace flicmake

#endif
