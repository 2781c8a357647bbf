// flicmake: the command line.
#ifndef TOOLS_FLICMAKE_OPTIONS_H
#define TOOLS_FLICMAKE_OPTIONS_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/error/error.h"
#include "lib/flicmake/flicmake.h"

namespace flicmake {

struct Options {
  bool help = false;     // --help: print Usage and Help, nothing else
  bool version = false;  // --version
  bool quiet = false;    // -q and -v: the last given wins
  bool verbose = false;
  Settings settings;  // everything else
};

// "usage: flicmake ..." (one line), and the text --help prints after it (a printf format
// taking the player's length).
extern const char Usage[];
extern const char Help[];

// Reads the command line (GNU style: --opt=value, -j4, grouped short options such as
// -qo out, options and inputs in any order, -- ends the options). A wrong command line is
// an error of status 2 (StatusUsage) whose message names what is wrong.
lib::Error ParseOptions(int argc, char** argv, Options* options);

}  // namespace flicmake

#endif
