// flicmake: makes an FLI or FLC file that the player plays exactly from pictures or a
// video, and fits it into the player's length.
//
// Inputs are PNG pictures of any kind, raw frames, or a video or animated GIF (inputs.h).
// Indexed pictures keep their indices; others are quantised to one palette of the VGA's
// 6-bit colours (colours.h). Each frame is stored as the smallest chunk that makes it from
// the previous one (lib/flicenc); when the file must fit a length, it is fitted with the
// least visible loss (fit.h). The file is decoded again with the player's own decoders and
// compared with the pictures it must show before it is written (check.h). Run with --help.
//
// The parts return errors; only this file ends the program.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/flicmake/check.h"
#include "lib/flicmake/colours.h"
#include "lib/flicmake/common.h"
#include "lib/flicmake/files.h"
#include "lib/flicmake/inputs.h"
#include "lib/flicmake/multiplier_search.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/plan.h"
#include "lib/flicmake/progress.h"
#include "lib/safe_write/safe_write.h"
#include "options.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "summary.h"

namespace flicmake {
namespace {

// Ends the run with the error: one line on stderr (over a progress line), the usage after
// a wrong command line, and the error's status.
int Exit(const Error& e) {
  if (isatty(STDERR_FILENO) == 1) std::fputs("\r\033[K", stderr);
  if (!e.message.empty()) std::fprintf(stderr, "flicmake: %s\n", e.message.c_str());
  if (e.status == StatusUsage)
    std::fprintf(stderr, "%s(flicmake --help lists the options)\n", Usage);
  return e.status;
}

int Run(int argc, char** argv) {
  const auto began = std::chrono::steady_clock::now();
  Options o;
  if (Error e = ParseOptions(argc, argv, &o)) return Exit(e);
  if (o.help) {
    std::printf("%s", Usage);
    std::printf(Help, Grouped(ExpectedAnimationLength).c_str());
    return 0;
  }
  if (o.version) {
    std::printf("flicmake %s\n", VGAPLAYER_VERSION);
    return 0;
  }
  // An output that cannot be written is refused before the work.
  if (Error e = safe_write::CheckOutput(o.output)) return Exit(e);
  Progress::Enable(o.quiet);
  SetThreads(o.jobs);
  std::FILE* const report = o.output == "-" ? stderr : stdout;

  Summary summary;
  summary.output = o.output;
  // The time each phase took, for --verbose.
  auto lap = [&, last = began](const char* phase) mutable {
    const auto now = std::chrono::steady_clock::now();
    summary.phases.emplace_back(phase, std::chrono::duration<double>(now - last).count());
    last = now;
  };

  std::optional<SharedPalette> shared;
  if (!o.palette.empty()) {
    shared.emplace();
    if (Error e = ReadSharedPalette(o.palette, &*shared)) return Exit(e);
  }
  Input in;
  if (Error e = ReadInputs(o, shared ? &*shared : nullptr, &in)) return Exit(e);
  lap("reading");
  Job job;
  if (Error e = PlanJob(o, in, &job)) return Exit(e);

  Colours colours;
  if (Error e = MakeColours(o, shared ? &*shared : nullptr, job, in, &colours)) return Exit(e);
  lap("colours and encoding");

  FitResult fit;
  const Plan& full = job.full;
  if (job.budget != 0) {
    if (Error e = Fit(colours.frames, in.indexed ? nullptr : &in.rgb, full,
                      std::move(colours.lossless), job.kind, job.budget, in.names, &fit)) {
      return Exit(e);
    }
    lap("fitting");
  } else {
    fit.plan = full;
    fit.lossless = colours.lossless.file.size();
    fit.encoded = std::move(colours.lossless);
  }

  Bytes file = fit.encoded.file;
  if (job.padTo != 0) {
    if (file.size() > job.padTo) {
      return Exit(Failed(
          "the animation takes " + Grouped(file.size()) + " bytes, " +
          Grouped(file.size() - job.padTo) + " more than " +
          (o.padTo ? "--pad-to " + Grouped(job.padTo)
                   : "the " + Grouped(job.padTo) + " bytes the player accepts in " + o.output +
                         " (use fewer, smaller or less changing frames, or leave out --no-fit)") +
          "; nothing was written"));
    }
    file.resize(job.padTo, 0);
  }

  if (Error e =
          CheckFile(file, fit.encoded, [&](size_t j) { return in.names[fit.plan.frames[j]]; })) {
    return Exit(e);
  }
  lap("checking");

  // How close the frames shown are to the input, when they are not the input itself.
  if (!o.quiet && (!in.indexed || fit.fitted)) {
    const IndexedFrames& indexed = colours.frames;  // indexed input: shown as the input shows
    summary.quality =
        Measure(in.size(), job.inputPeriod > 0 ? job.inputPeriod : job.period, fit.plan,
                fit.encoded, in.width, in.height, [&](size_t i, Bytes& rgb) {
                  if (!in.indexed) {
                    rgb = in.rgb[i];
                    return;
                  }
                  const Bytes& pixels = indexed.pixels[i];
                  const Bytes& palette = indexed.Palette(i);
                  for (size_t p = 0; p < pixels.size(); ++p) {
                    for (int c = 0; c < 3; ++c) {
                      rgb[3 * p + c] = Shown(palette[3 * pixels[p] + c]);
                    }
                  }
                });
    lap("measuring");
  }

  if (Error e = safe_write::WriteFile(o.output, file, "flicmake")) return Exit(e);
  lap("writing");

  summary.job = &job;
  summary.input = &in;
  summary.colours = colours.description;
  summary.fit = &fit;
  summary.fileBytes = file.size();
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (o.verbose) PrintFrames(report, summary);
  if (o.quiet) return 0;
  PrintSummary(report, summary, o.verbose);
  PrintNotes(summary);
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
    return flicmake::Exit(
        flicmake::Failed("out of memory: take fewer frames (--duration, --fps) or smaller ones"));
  }
}
