// flicmake: what it says when it is done: the file made, how its frames are stored, what
// was read, what the fit traded and how close the result is to the input.
#ifndef TOOLS_FLICMAKE_SUMMARY_H
#define TOOLS_FLICMAKE_SUMMARY_H

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/flicmake/check.h"
#include "lib/flicmake/inputs.h"
#include "lib/flicmake/multiplier_search.h"
#include "lib/flicmake/plan.h"

namespace flicmake {

struct Summary {
  std::string output;
  const Job* job = nullptr;
  const Input* input = nullptr;
  std::string colours;  // how the colours were made
  const FitResult* fit = nullptr;
  size_t fileBytes = 0;  // padding included
  std::optional<Quality> quality;
  double seconds = 0;
  std::vector<std::pair<const char*, double>> phases;  // seconds each phase took
};

// One line a frame: how it is stored and its size (--verbose).
void PrintFrames(std::FILE* to, const Summary& s);

// The summary; with phases, the time of each.
void PrintSummary(std::FILE* to, const Summary& s, bool phases);

// Notes on stderr about a player's file that the player will not show as expected.
void PrintNotes(const Summary& s);

}  // namespace flicmake

#endif
