#include "summary.h"

#include <algorithm>
#include <cmath>

#include "lib/flicmake/parallel.h"
#include "player/player.h"

namespace flicmake {

namespace {

// The time between new pictures, on average, from which a fitted animation is noted as a
// slideshow.
constexpr double SlideshowSeconds = 0.5;
// Likewise the PSNR (dB) of its frames, below which it is noted as too long for its bytes.
constexpr double LeastPsnr = 20;

std::string Decibels(double v) {
  if (std::isinf(v)) return "exact";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dB", v);
  return text;
}

}  // namespace

void PrintFrames(std::FILE* to, const Summary& s) {
  const Encoded& encoded = s.fit->encoded;
  for (size_t j = 0; j < encoded.info.size(); ++j) {
    const flicenc::FrameInfo& info = encoded.info[j];
    const bool picture = info.picture != flicenc::Picture::None;
    std::fprintf(to, "frame %zu (%s): %s%s, %s bytes\n", j + 1,
                 s.input->names[s.fit->plan.frames[j]].c_str(),
                 picture ? flicenc::PictureName(info.picture) : "palette only",
                 info.palette && picture ? " and palette" : "", Grouped(info.frameBytes).c_str());
  }
}

void PrintSummary(std::FILE* to, const Summary& s, bool phases) {
  const Input& in = *s.input;
  const FitResult& fit = *s.fit;
  const Encoded& encoded = fit.encoded;
  const size_t animationBytes = encoded.file.size();
  const unsigned ms = fit.plan.period * 10;
  std::fprintf(to,
               "%s: %s %u x %u, %s, %u ms per frame as the player shows them (speed %u); %s bytes",
               s.output.c_str(), KindName(s.job->kind), in.width, in.height,
               Count(fit.plan.frames.size(), "frame", "frames").c_str(), ms, fit.plan.speed,
               Grouped(s.fileBytes).c_str());
  if (s.fileBytes != animationBytes) {
    std::fprintf(to, " (%s of animation, %s of padding)", Grouped(animationBytes).c_str(),
                 Grouped(s.fileBytes - animationBytes).c_str());
  }

  std::fprintf(to, "\n  pictures:");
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
    const auto n =
        std::count_if(encoded.info.begin(), encoded.info.end(),
                      [&](const flicenc::FrameInfo& i) { return i.picture == kind.picture; });
    if (n > 0) std::fprintf(to, " %s %s,", kind.name, Grouped(static_cast<uint64_t>(n)).c_str());
  }
  const auto paletteChunks = std::count_if(encoded.info.begin(), encoded.info.end(),
                                           [](const flicenc::FrameInfo& i) { return i.palette; });
  std::fprintf(to, " palette chunks %s\n", Grouped(static_cast<uint64_t>(paletteChunks)).c_str());

  std::fprintf(to, "  input: %s", Count(in.size(), "frame", "frames").c_str());
  if (!in.description.empty()) std::fprintf(to, " (%s)", in.description.c_str());
  if (in.geometry.scaled) {
    std::fprintf(to, ", scaled from %u x %u to %u x %u", in.geometry.cropWidth,
                 in.geometry.cropHeight, in.geometry.scaledWidth, in.geometry.scaledHeight);
  }
  std::fprintf(to, ", at %s; colours: %s\n", s.job->rate.c_str(), s.colours.c_str());

  if (fit.fitted) {
    std::fprintf(to,
                 "  fitted into %s bytes: lossless it takes %s bytes; %s of %s frames change "
                 "the picture, the others hold it; spans left out or made runs where they "
                 "mend the least error for their bytes\n",
                 Grouped(s.job->budget).c_str(), Grouped(fit.lossless).c_str(),
                 Grouped(fit.pictures).c_str(), Grouped(fit.plan.frames.size()).c_str());
    if (fit.scheduled > 0) {
      std::fprintf(to,
                   "  %s frames in stretches that show, where they change the picture, the "
                   "picture of a frame near them whole (the others as spans)\n",
                   Grouped(fit.scheduled).c_str());
    }
  }
  if (s.quality) {
    std::fprintf(to, "  quality against the input: PSNR %s (worst frame %s), SSIM %.3f\n",
                 Decibels(s.quality->psnr).c_str(), Decibels(s.quality->worstPsnr).c_str(),
                 s.quality->ssim);
  }
  std::fprintf(to, "  %.1f s on %s", s.seconds, Count(Threads(), "thread", "threads").c_str());
  if (phases) {
    for (size_t i = 0; i < s.phases.size(); ++i) {
      std::fprintf(to, "%s%s %.2f s", i == 0 ? ": " : ", ", s.phases[i].first, s.phases[i].second);
    }
  }
  std::fprintf(to, "\n");
}

void PrintNotes(const Summary& s) {
  const Input& in = *s.input;
  if (!s.job->timing.empty()) std::fprintf(stderr, "flicmake: note: %s\n", s.job->timing.c_str());
  // A long clip in few bytes becomes a slideshow, or a blur: say so.
  const FitResult& fit = *s.fit;
  const double seconds = fit.plan.frames.size() * fit.plan.period / 100.0;
  const double interval = seconds / std::max<size_t>(1, fit.pictures);
  if (fit.fitted && (interval >= SlideshowSeconds || fit.psnr < LeastPsnr)) {
    std::fprintf(stderr,
                 "flicmake: note: %.0f s in %s bytes: a new picture every %.2f s on average, "
                 "%.1f dB from the input; %s\n",
                 seconds, Grouped(s.job->budget).c_str(), interval, fit.psnr,
                 in.video ? "--start and --duration take a part of the video"
                          : "fewer frames would each be shown better");
  }
  if (s.job->playerFile && s.fileBytes != ExpectedAnimationLength) {
    std::fprintf(stderr, "flicmake: note: the player plays %s only when it is %s bytes long\n",
                 s.output.c_str(), Grouped(ExpectedAnimationLength).c_str());
  }
  if (s.job->playerFile && (in.width != ScreenWidth || in.height != ScreenHeight)) {
    std::fprintf(stderr,
                 "flicmake: note: the player's screen is 320 x 200; a %u x %u picture is shown "
                 "at its top left%s\n",
                 in.width, in.height, in.width < 320 || in.height < 200 ? ", the rest black" : "");
  }
}

}  // namespace flicmake
