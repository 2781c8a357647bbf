// flicmake: the command line.
#ifndef TOOLS_FLICMAKE_OPTIONS_H
#define TOOLS_FLICMAKE_OPTIONS_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/palette.h"
#include "lib/flicmake/scale.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

struct Options {
  bool help = false;     // --help: print Usage and Help, nothing else
  bool version = false;  // --version
  std::string output;
  std::optional<flicenc::FileKind> kind;
  std::optional<uint32_t> speed;
  double fps = 0;
  double start = 0;
  double duration = 0;
  ScaleMode scale = ScaleMode::Fit;
  uint8_t background[3] = {0, 0, 0};
  Dither dither = Dither::Ordered;
  bool perScene = false;
  bool keepPalettes = false;
  std::string palette;
  std::optional<std::pair<uint16_t, uint16_t>> raw;
  std::optional<uint32_t> fit;
  bool noFit = false;
  std::optional<uint32_t> padTo;
  bool noPad = false;
  unsigned jobs = 0;
  bool quiet = false;  // -q and -v: the last given wins
  bool verbose = false;
  std::vector<std::string> inputs;
};

// "usage: flicmake ..." (one line), and the text --help prints after it (a printf format
// taking the player's length).
extern const char Usage[];
extern const char Help[];

// Reads the command line (GNU style: --opt=value, -j4, grouped short options such as
// -qo out, options and inputs in any order, -- ends the options). A wrong command line is
// an error of status 2 (StatusUsage) whose message names what is wrong.
Error ParseOptions(int argc, char** argv, Options* options);

}  // namespace flicmake

#endif
