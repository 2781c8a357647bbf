// flicmake: makes an FLI or FLC file that the player plays exactly from pictures or a
// video, and fits it into the player's length. Run with --help.
//
// The program over the encoder library (lib/flicmake/flicmake.h): the command line becomes
// its settings (options.h), the file it makes is written by lib/safe_write, and what was
// made is said (summary.h). Only this file ends the program.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "lib/flicmake/flicmake.h"
#include "lib/safe_write/safe_write.h"
#include "options.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "summary.h"

namespace flicmake {
namespace {

// Ends the run with the error: one line on stderr (over a progress line), the usage after
// a wrong command line, and the error's status.
int Exit(const lib::Error& e) {
  if (isatty(STDERR_FILENO) == 1) std::fputs("\r\033[K", stderr);
  if (!e.message.empty()) std::fprintf(stderr, "flicmake: %s\n", e.message.c_str());
  if (e.status == lib::StatusUsage) std::fputs(Usage, stderr);
  return e.status;
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

int Run(int argc, char** argv) {
  const auto began = std::chrono::steady_clock::now();
  Options o = ParseOptions(argc, argv);
  Settings& settings = o.settings;
  // An output that cannot be written is refused before the work.
  if (lib::Error e = safe_write::CheckOutput(settings.output)) return Exit(e);
  ProgressLine line;
  if (!o.quiet && isatty(STDERR_FILENO) == 1) {
    settings.progress = [&line](const Progress& p) { line.Report(p); };
  }
  settings.measure = !o.quiet;  // the quality is for the summary

  Result result;
  if (lib::Error e = Make(settings, &result)) return Exit(e);
  const auto writing = std::chrono::steady_clock::now();
  if (lib::Error e = safe_write::WriteFile(settings.output, result.file, "flicmake")) {
    return Exit(e);
  }
  std::vector<std::pair<std::string, double>> phases = result.phases;
  phases.emplace_back("writing", SecondsSince(writing));

  std::FILE* const report = settings.output == "-" ? stderr : stdout;
  if (o.verbose) PrintFrames(report, result);
  if (o.quiet) return 0;
  PrintSummary(report, settings.output, result, SecondsSince(began), o.verbose ? &phases : nullptr);
  PrintNotes(result);
  return 0;
}

}  // namespace
}  // namespace flicmake

int main(int argc, char** argv) {
  // The player's program-wide objects: the check of the file reads it through its file table.
  StartProgram();
  Files().DetectXms();
  try {
    return flicmake::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return flicmake::Exit(lib::Failed("out of memory"));
  }
}
