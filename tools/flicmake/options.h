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
  bool quiet = false;  // -q and -v: the last given wins
  bool verbose = false;
  Settings settings;  // everything else
};

// The usage lines, as a wrong command line shows them.
extern const char Usage[];

// Reads the command line by the conventions of every program (lib/cli/cli.h): --help and
// --version end the program with status 0; a wrong command line ends it with the reason
// and the usage on stderr, status 2.
Options ParseOptions(int argc, char** argv);

}  // namespace flicmake

#endif
