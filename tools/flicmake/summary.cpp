/*
 * Puts a Result into words for the user and draws the progress line during the work. The Print
 * functions only read the Result and keep nothing, while ProgressLine carries two times from one
 * Report to the next. The strings made by Grouped, Count and the other helpers are temporaries
 * that last until the fprintf using them has returned, so their c_str() must not be kept beyond
 * that call.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>

#include "flic/records.h"
#include "lib/flicinspect/flicinspect.h"

namespace flicmake {

namespace {

using flicinspect::Grouped;

std::string Count(uint64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

// PSNR is infinite when there is no error at all, so infinity is shown as "exact".
std::string Decibels(double v) {
  if (std::isinf(v)) return "exact";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dB", v);
  return text;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

// How the file keeps the input's time.
std::string TimeWords(const Result& r) {
  const Result::Time& t = r.time;
  // The period is in hundredths of a second: 8 becomes "every 80 ms".
  const std::string every = "every " + Grouped(r.period * 10u) + " ms";
  // The one-to-one wording holds only if no input frame was held or passed over; otherwise the
  // second sentence gives the counts.
  if (t.late && t.held == 0 && t.skipped == 0) {
    return "each input frame its own frame of the file, shown " + every +
           " from a period after its time (the player shows the first for two periods): plays " +
           Seconds(t.plays) + " of the input's " + Seconds(t.input);
  }
  return "each frame of the file, shown " + every +
         ", the input frame due at its time on the player's clock: plays " + Seconds(t.plays) +
         " of the input's " + Seconds(t.input) + "; " +
         Count(t.held, "input frame", "input frames") + " held for more than one frame, " +
         Count(t.skipped, "input frame", "input frames") + " passed over";
}

}  // namespace

void ProgressLine::Report(const Progress& p) {
  const auto now = std::chrono::steady_clock::now();
  if (p.ended) {
    // The carriage return goes back to the start of the line and the escape sequence erases to its
    // end, so a shorter text leaves nothing of a longer one behind. No newline is written, and the
    // next output starts on the emptied line.
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    return;
  }
  if (p.done == 0) {
    // A phase has to open with a report of 0 steps done, which is drawn regardless of the time
    // limit below. Without it the time left would be reckoned from the start of an earlier phase.
    start_ = now;  // the phase begins
  } else if (now - shown_ < std::chrono::milliseconds(100)) {
    return;
  }
  shown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string left;
  // A total of 0 stands for an unknown one and gets no estimate, and neither does the first half
  // second, when the pace says little. Testing total against done also keeps the subtraction below
  // from wrapping.
  if (p.done > 0 && p.total > p.done && seconds > 0.5) {
    // Assumes the steps to come take as long as those done: 40 of 120 steps in 50 s leave 50 * 80
    // / 40 = 100 s, shown as 1:40.
    const long rest = static_cast<long>(seconds * (p.total - p.done) / p.done + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, ", %ld:%02ld left", rest / 60, rest % 60);
    left = text;
  }
  if (p.total > 0) {
    std::fprintf(stderr, "\r\033[Kflicmake: %s, %zu of %zu %s%s", p.phase.c_str(), p.done, p.total,
                 p.unit, left.c_str());
  } else {
    std::fprintf(stderr, "\r\033[Kflicmake: %s, %zu %s", p.phase.c_str(), p.done, p.unit);
  }
  std::fflush(stderr);
}

void PrintFrames(std::FILE* to, const Result& r) {
  for (size_t j = 0; j < r.frames.size(); ++j) {
    const flicenc::FrameInfo& info = r.frames[j].info;
    const bool picture = info.picture != flicenc::Picture::None;
    std::fprintf(to, "frame %zu (%s): %s%s, %s bytes\n", j + 1, r.frames[j].shows.c_str(),
                 picture ? flicenc::PictureName(info.picture) : "palette only",
                 info.palette && picture ? " and palette" : "", Grouped(info.frameBytes).c_str());
  }
}

void PrintSummary(std::FILE* to, const std::string& output, const Result& r, double seconds,
                  const std::vector<std::pair<std::string, double>>* phases) {
  // The speed is read back from the header in the finished bytes, so r.file must hold at least a
  // whole header.
  const size_t fileBytes = r.file.size();
  std::fprintf(to, "%s: %s %u x %u, %s, speed %s; %s bytes", output.c_str(),
               r.kind == flicenc::FileKind::Fli ? "FLI" : "FLC", r.width, r.height,
               Count(r.frames.size(), "frame", "frames").c_str(),
               flicinspect::SpeedWords(ParseFlicHeader(r.file.data())).c_str(),
               Grouped(fileBytes).c_str());
  if (fileBytes != r.animationBytes) {
    std::fprintf(to, " (%s of animation, %s of padding)", Grouped(r.animationBytes).c_str(),
                 Grouped(fileBytes - r.animationBytes).c_str());
  }

  std::fprintf(to, "\n  pictures:");
  // The order here is the order in the output. Kinds with no frames are left out, and so is any
  // Picture value missing from this table.
  const struct {
    flicenc::Picture picture;
    const char* name;
  } kinds[] = {
      {flicenc::Picture::None, "none (palette only or unchanged)"},
      {flicenc::Picture::Black, "black"},
      {flicenc::Picture::LineDelta, "line delta"},
      {flicenc::Picture::WordDelta, "word delta"},
      {flicenc::Picture::ByteRun, "byte run"},
      {flicenc::Picture::Copy, "copy"},
  };
  for (const auto& kind : kinds) {
    const auto n = std::count_if(r.frames.begin(), r.frames.end(), [&](const Result::Frame& f) {
      return f.info.picture == kind.picture;
    });
    if (n > 0) std::fprintf(to, " %s %s,", kind.name, Grouped(static_cast<uint64_t>(n)).c_str());
  }
  // Counted apart from the pictures, because one frame can carry both a picture and a palette; the
  // numbers on this line therefore need not add up to the number of frames.
  const auto paletteChunks = std::count_if(r.frames.begin(), r.frames.end(),
                                           [](const Result::Frame& f) { return f.info.palette; });
  std::fprintf(to, " palette chunks %s\n", Grouped(static_cast<uint64_t>(paletteChunks)).c_str());

  std::fprintf(to, "  input: %s", Count(r.input.frames, "frame", "frames").c_str());
  if (!r.input.description.empty()) std::fprintf(to, " (%s)", r.input.description.c_str());
  if (r.input.scaled) {
    std::fprintf(to, ", scaled from %u x %u to %u x %u", r.input.fromWidth, r.input.fromHeight,
                 r.input.toWidth, r.input.toHeight);
  }
  std::fprintf(to, ", at %s; colours: %s\n", r.input.rate.c_str(), r.colours.c_str());
  std::fprintf(to, "  time: %s\n", TimeWords(r).c_str());

  if (r.fit.fitted) {
    std::fprintf(to,
                 "  fitted into %s bytes: lossless it takes %s bytes; %s of %s frames change "
                 "the picture, the others hold it; spans left out or made runs where they "
                 "mend the least error for their bytes\n",
                 Grouped(r.fit.budget).c_str(), Grouped(r.fit.lossless).c_str(),
                 Grouped(r.fit.pictures).c_str(), Grouped(r.frames.size()).c_str());
    // Cuts and scheduled frames are mentioned only for a fitted file, and only when there are
    // some.
    if (r.fit.cuts > 0) {
      std::fprintf(to, "  %s, %s\n", Count(r.fit.cuts, "cut", "cuts").c_str(),
                   r.fit.cutsWhole ? "each shown whole at its time"
                                   : "fitted as the other frames (whole they do not fit)");
    }
    if (r.fit.scheduled > 0) {
      std::fprintf(to,
                   "  %s frames in stretches that show, where they change the picture, the "
                   "picture of a frame near them whole (the others as spans)\n",
                   Grouped(r.fit.scheduled).c_str());
    }
  }
  // The quality is optional, and without it the line is left out.
  if (r.quality) {
    const Quality& q = *r.quality;
    std::fprintf(to,
                 "  quality against the input: PSNR %s at its times (worst frame %s), SSIM "
                 "%.3f; each of the %s pictures shown against the closest input frame of its "
                 "time: PSNR %s (worst %s)\n",
                 Decibels(q.psnr).c_str(), Decibels(q.worstPsnr).c_str(), q.ssim,
                 Grouped(q.pictures).c_str(), Decibels(q.picturePsnr).c_str(),
                 Decibels(q.worstPicturePsnr).c_str());
  }
  std::fprintf(to, "  %.1f s on %s", seconds, Count(r.threads, "thread", "threads").c_str());
  // A null phases leaves just the total time and the threads.
  if (phases != nullptr) {
    for (size_t i = 0; i < phases->size(); ++i) {
      std::fprintf(to, "%s%s %.2f s", i == 0 ? ": " : ", ", (*phases)[i].first.c_str(),
                   (*phases)[i].second);
    }
  }
  std::fprintf(to, "\n");
}

void PrintNotes(const Result& r) {
  // Notes go to stderr, which keeps them out of the file when that is sent to standard output.
  for (const std::string& note : r.notes)
    std::fprintf(stderr, "flicmake: note: %s\n", note.c_str());
}

}  // namespace flicmake
