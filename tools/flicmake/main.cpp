// flicmake: makes an FLI or FLC file that the player plays exactly from pictures or a
// video, and fits it into the player's length. Run with --help.
//
// The program over the encoder library (lib/flicmake/flicmake.h): the command line becomes
// its settings (options.h), the file it makes is written by lib/safe_write, and what was
// made is said (summary.h). Only this file ends the program.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "lib/cli/cli.h"
#include "lib/flicmake/flicmake.h"
#include "lib/safe_write/safe_write.h"
#include "options.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "summary.h"

namespace flicmake {
namespace {

// Ends the run with the error: one line on stderr (a progress line is cleared when its
// phase ends), the usage after a wrong command line, and the error's status.
int Exit(const lib::Error& e) {
  if (!e.message.empty()) std::fprintf(stderr, "flicmake: %s\n", e.message.c_str());
  if (e.status == lib::StatusUsage) std::fputs(Usage, stderr);
  return e.status;
}

// The signals that end a run, and what they do around the writing of the file. While a
// regular file is written (under a temporary name, then renamed), one is held until the
// write is over: the run then ends as the write did, the file in place or the signal's
// own end with nothing written. Once the file is in place the run has succeeded, and a
// signal ends it at once with status 0. Signals the caller ignores or handles itself are
// left as they are.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t held = 0;

void Hold(int signal) { held = signal; }
void Succeed(int) { _exit(0); }

void Handle(void (*handler)(int)) {
  for (int signal : EndingSignals) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0) continue;
    if (now.sa_handler != SIG_DFL && now.sa_handler != Hold) continue;
    struct sigaction ours {};
    ours.sa_handler = handler;
    ours.sa_flags = SA_RESTART;
    sigemptyset(&ours.sa_mask);
    sigaction(signal, &ours, nullptr);
  }
}

// Whether the output is a file put in place (not standard output, a device or a FIFO,
// which are written into as a stream, where a signal ends the run as it comes).
bool PutInPlace(const std::string& output) {
  struct stat st;
  return output != "-" &&
         !(stat(output.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)));
}

// Writes the file, with the signals as above; the error when the run ends with it.
lib::Error Write(const std::string& output, const std::vector<uint8_t>& file) {
  const bool inPlace = PutInPlace(output);
  if (inPlace) Handle(Hold);
  const lib::Error e = safe_write::WriteFile(output, file, "flicmake");
  if (e) {
    if (inPlace) Handle(SIG_DFL);
    if (held != 0) std::raise(held);
    return e;
  }
  Handle(Succeed);
  if (held != 0) _exit(0);
  return {};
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
  if (lib::Error e = Write(settings.output, result.file)) return Exit(e);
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
  // Under an address-space limit (ulimit -v) the threads share one of malloc's arenas: each
  // arena of its own would reserve 64 MiB of the space the limit counts.
  rlimit space;
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, 1);
  }
  // The player's program-wide objects: the check of the file reads it through its file table.
  StartProgram();
  Files().DetectXms();
  int status;
  try {
    status = flicmake::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    status = flicmake::Exit(lib::Failed("out of memory"));
  }
  return cli::FinishOutput("flicmake", status);  // a summary that was lost is a failure
}
