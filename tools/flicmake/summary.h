// flicmake: what it says: the progress line while it works, and when it is done the file
// made, how its frames are stored, what was read, what the fit traded and how close the
// result is to the input.
#ifndef TOOLS_FLICMAKE_SUMMARY_H
#define TOOLS_FLICMAKE_SUMMARY_H

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "lib/flicmake/flicmake.h"

namespace flicmake {

// The progress line on stderr, a terminal: the phase, the steps done of the total and the
// time left, rewritten in place at most ten times a second and cleared when the phase ends.
// Report is the library's progress callback.
class ProgressLine {
 public:
  void Report(const Progress& progress);

 private:
  std::chrono::steady_clock::time_point start_, shown_;
};

// One line a frame: how it is stored and its size (--verbose).
void PrintFrames(std::FILE* to, const Result& result);

// The summary of the file made for output in seconds; with phases, the time of each.
void PrintSummary(std::FILE* to, const std::string& output, const Result& result, double seconds,
                  const std::vector<std::pair<std::string, double>>* phases);

// The notes, on stderr.
void PrintNotes(const Result& result);

}  // namespace flicmake

#endif
