/*
 * Takes settings all the way to a finished animation in memory, with a report of how it was made.
 * Run checks the settings, reads the inputs, plans timing and length, makes the colours and the
 * lossless encoding, fits that when the job has a budget, pads, checks the finished bytes and
 * measures their quality. Each step works on what the earlier ones left, and the first error ends
 * the run. Make wraps Run, so that the standard exceptions come back as errors too, and the
 * caller's result is assigned only after the last step has succeeded.
 */
#include "lib/flicmake/flicmake.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>

#include "lib/flicmake/check.h"
#include "lib/flicmake/colours.h"
#include "lib/flicmake/common.h"
#include "lib/flicmake/files.h"
#include "lib/flicmake/inputs.h"
#include "lib/flicmake/multiplier_search.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/plan.h"
#include "lib/flicmake/quality.h"
#include "lib/flicmake/timing.h"
#include "player/player.h"

namespace flicmake {

namespace {

// The time between new pictures, on average, from which a fitted animation is noted as a
// slideshow.
constexpr double SlideshowSeconds = 0.5;
// Likewise the PSNR (dB) of its frames, below which it is noted as too long for its bytes.
constexpr double LeastPsnr = 20;

// Notes about what the player will not show as the user may expect.
std::vector<std::string> Notes(const Settings& o, const Job& job, const Input& in,
                               const FitResult& fit, size_t fileBytes) {
  std::vector<std::string> notes;
  if (!job.timing.empty()) notes.push_back(job.timing);
  // A long clip in few bytes becomes a slideshow, or a blur: say so.
  const double seconds = job.clock.end / 100.0;
  // The divisor is at least 1, so a fit that reports no pictures divides by one. A clock end of
  // 3,000 is 30 s; over 40 pictures that is one every 0.75 s, which is past the slideshow mark.
  const double interval = seconds / std::max<size_t>(1, fit.pictures);
  if (fit.fitted && (interval >= SlideshowSeconds || fit.psnr < LeastPsnr)) {
    char text[200];
    // snprintf ends the text at the buffer's size. The string from Grouped lives until the whole
    // statement is done, so its c_str() is good for the call.
    std::snprintf(text, sizeof text,
                  "%.0f s in %s bytes: a new picture every %.2f s on average, %.1f dB from the "
                  "input; %s",
                  seconds, Grouped(job.budget).c_str(), interval, fit.psnr,
                  in.video ? "--start and --duration take a part of the video"
                           : "fewer frames would each be shown better");
    notes.push_back(text);
  }
  // fileBytes is the length after padding, so a file padded to the expected length gets no note.
  if (job.playerFile && fileBytes != ExpectedAnimationLength) {
    notes.push_back("the player plays " + o.output + " only when it is " +
                    Grouped(ExpectedAnimationLength) + " bytes long");
  }
  // The last words are added when either side falls short: a 320 x 100 picture leaves the lower
  // half uncovered.
  if (job.playerFile && (in.width != ScreenWidth || in.height != ScreenHeight)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the player's screen is 320 x 200; a %u x %u picture is shown at its top "
                  "left%s",
                  in.width, in.height, in.width < 320 || in.height < 200 ? ", the rest black" : "");
    notes.push_back(text);
  }
  return notes;
}

// Collects everything in a local Result and moves it out at the end, so an early return leaves
// *result as it was. It may throw; Make deals with that.
Error Run(const Settings& o, Result* result) {
  if (Error e = CheckSettings(o)) return e;
  auto began = std::chrono::steady_clock::now();
  Result made;
  // The time each phase took.
  auto lap = [&](const char* phase) {
    // The clock starts again at each call, so work without a lap of its own counts towards the
    // next one: planning falls under "colours and encoding", padding under "checking".
    const auto now = std::chrono::steady_clock::now();
    made.phases.emplace_back(phase, std::chrono::duration<double>(now - began).count());
    began = now;
  };
  Work work;
  work.threads = o.threads != 0 ? o.threads : UsableCores();
  // Only the address of the callback is kept, so the settings must outlive the work.
  work.progress = &o.progress;
  made.threads = work.threads;

  // Without a palette setting this stays empty and is handed on as a null pointer, which the input
  // reader takes as each picture having its own colours.
  std::optional<SharedPalette> shared;
  if (!o.palette.empty()) {
    shared.emplace();
    if (Error e = ReadSharedPalette(o.palette, &*shared)) return e;
  }
  // Must stay in place until the end of the run: in.rgb may refer to in.heldRgb, and moving the
  // vector's owner would leave that reference behind.
  Input in;
  if (Error e = ReadInputs(work, o, shared ? &*shared : nullptr, &in)) return e;
  lap("reading");
  Job job;
  if (Error e = PlanJob(o, in, &job)) return e;

  Colours colours;
  if (Error e = MakeColours(work, o, shared ? &*shared : nullptr, job, in, &colours)) return e;
  lap("colours and encoding");

  FitResult fit;
  const Plan& full = job.full;
  if (job.budget != 0) {
    // (the input's own colours, when they are held, are what the fit measures against)
    const std::vector<Bytes>* rgb = in.indexed || in.heldRgb.empty() ? nullptr : &in.heldRgb;
    // The lossless encoding is given up to the fit and must not be read afterwards. The indexed
    // frames stay, because measuring may need them further down.
    if (Error e = Fit(work, colours.frames, rgb, job.clock, colours.sceneStarts, full,
                      std::move(colours.lossless), job.kind, job.budget, in.names, &fit)) {
      return e;
    }
    lap("fitting");
  } else {
    fit.plan = full;
    // Taken before the next line moves the encoding away.
    fit.lossless = colours.lossless.bytes;
    fit.encoded = std::move(colours.lossless);
  }

  // From here the bytes live in file; the rest of fit.encoded (bytes, info, shown) is still read
  // below, but its file is not.
  Bytes file = std::move(fit.encoded.file);
  if (job.padTo != 0) {
    // Must come before the resize, which would otherwise cut off the end of a longer animation.
    // With 1,050 bytes and padTo 1,000 the message says 50 more.
    if (file.size() > job.padTo) {
      return Failed(
          "the animation takes " + Grouped(file.size()) + " bytes, " +
          Grouped(file.size() - job.padTo) + " more than " +
          (o.padTo ? "--pad-to " + Grouped(job.padTo)
                   : "the " + Grouped(job.padTo) + " bytes the player accepts in " + o.output +
                         " (use fewer, smaller or less changing frames, or leave out --no-fit)") +
          "; nothing was written");
    }
    file.resize(job.padTo, 0);
  }

  // Runs after padding, so what is checked is the very bytes handed back. The callback names the
  // input frame behind frame j of the file: with plan.frames 0, 0, 2, frame 1 of the file goes by
  // the name of input frame 0.
  if (Error e = CheckFile(work, file, fit.encoded,
                          [&](size_t j) { return in.names[fit.plan.frames[j]]; })) {
    return e;
  }
  lap("checking");

  // How close the frames shown are to the input, when they are not the input itself: the
  // input read once more (indexed frames as they are shown).
  if (o.measure && (!in.indexed || fit.fitted)) {
    const IndexedFrames& indexed = colours.frames;
    Work reading = work;
    // A copy of work without the callback, so this second reading cannot report through it in the
    // middle of the measuring.
    reading.progress = nullptr;
    const InputPass input = [&](const std::function<Error(size_t, const Bytes&)>& each) -> Error {
      if (!in.indexed) return in.rgb->Read(reading, each);
      Bytes rgb;
      for (size_t i = 0; i < indexed.size(); ++i) {
        const Bytes& pixels = indexed.pixels[i];
        const Bytes& palette = indexed.Palette(i);
        // Three bytes a pixel, 192,000 for 320 x 200. The one buffer serves all the frames, so the
        // receiver must be done with it when it returns.
        rgb.resize(3 * pixels.size());
        ShownRgb(pixels.data(), pixels.size(), palette.data(), rgb.data());
        if (Error e = each(i, rgb)) return e;
      }
      return {};
    };
    Quality quality;
    if (Error e = MeasureQuality(work, job.clock, fit.plan, file, fit.encoded.shown, in.width,
                                 in.height, input, &quality)) {
      return e;
    }
    made.quality = quality;
    lap("measuring");
  }

  made.kind = job.kind;
  made.width = in.width;
  made.height = in.height;
  made.speed = fit.plan.speed;
  made.period = fit.plan.period;
  made.time.input = job.clock.end / 100;
  made.time.plays = fit.plan.Plays() / 100;
  made.time.held = fit.plan.held;
  made.time.skipped = fit.plan.skipped;
  made.time.late = fit.plan.late;
  made.animationBytes = fit.encoded.bytes;
  made.frames.reserve(fit.encoded.info.size());
  // info and plan.frames run side by side, one entry for each frame of the file; the plan must not
  // be the shorter.
  for (size_t j = 0; j < fit.encoded.info.size(); ++j) {
    made.frames.push_back({fit.encoded.info[j], in.names[fit.plan.frames[j]]});
  }
  made.input.frames = in.size();
  made.input.description = in.description;
  made.input.scaled = in.geometry.scaled;
  made.input.fromWidth = in.geometry.cropWidth;
  made.input.fromHeight = in.geometry.cropHeight;
  made.input.toWidth = in.geometry.scaledWidth;
  made.input.toHeight = in.geometry.scaledHeight;
  made.input.video = in.video;
  made.input.rate = job.rate;
  made.colours = colours.description;
  made.fit.budget = job.budget;
  made.fit.fitted = fit.fitted;
  made.fit.lossless = fit.lossless;
  made.fit.pictures = fit.pictures;
  made.fit.scheduled = fit.scheduled;
  made.fit.multiplier = fit.multiplier;
  made.fit.psnr = fit.psnr;
  made.fit.cuts = fit.cuts;
  made.fit.cutsWhole = fit.cutsWhole;
  // Needs the file's size, so it comes before the file is moved into the result.
  made.notes = Notes(o, job, in, fit, file.size());
  made.file = std::move(file);
  *result = std::move(made);
  return {};
}

}  // namespace

namespace {

// The endings of names that promise pictures or videos (letter case aside).
const char* const OtherKinds[] = {".apng", ".avi",  ".bmp",  ".gif",  ".jpeg", ".jpg", ".m4v",
                                  ".mkv",  ".mov",  ".mp4",  ".mpeg", ".mpg",  ".ogv", ".png",
                                  ".tif",  ".tiff", ".webm", ".webp", ".wmv"};

}  // namespace

// Returns the first conflict it meets, so the order of the tests decides which message a user with
// several sees.
Error CheckSettings(const Settings& o) {
  if (o.inputs.size() > 1 && std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end()) {
    return Error{StatusUsage, "- (standard input) must be the only INPUT"};
  }
  // Only the last ending counts, in lower case: "a.flc.GIF" gives ".gif". A name without an ending
  // gives an empty string, which matches none of the kinds.
  const std::string ending = Lower(std::filesystem::path(o.output).extension().string());
  for (const char* kind : OtherKinds) {
    if (ending == kind) {
      std::string format = ending.substr(1);
      for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return Error{StatusUsage, o.output + ": the file made is an FLC or FLI animation, not " +
                                    format + " (name it .flc or .fli, or gameres/vkr.lib)"};
    }
  }
  // Both lengths share one upper limit; one that is not set is skipped.
  for (const auto& [value, name] :
       {std::make_pair(o.fit, "--fit"), std::make_pair(o.padTo, "--pad-to")}) {
    if (value && *value > MaxFileBytes) {
      return Error{StatusUsage, std::string(name) + " " + Grouped(*value) +
                                    ": the readers take files of at most " + Grouped(MaxFileBytes) +
                                    " bytes"};
    }
  }
  if (o.inputs.empty())
    return Error{StatusUsage, "no INPUT: the pictures, raw frames or video to take"};
  if (o.padTo && o.noPad) return Error{StatusUsage, "--pad-to and --no-pad exclude each other"};
  if (o.fit && (o.noFit || o.noPad || o.padTo)) {
    return Error{StatusUsage, "--fit excludes --no-fit, --no-pad and --pad-to"};
  }
  if (o.fit && *o.fit < FlicHeaderSize)
    return Error{StatusUsage, "--fit is below the 128-byte header"};
  if (o.padTo && *o.padTo < FlicHeaderSize) {
    return Error{StatusUsage, "--pad-to is below the 128-byte header"};
  }
  // Widened to 64 bits first: two uint16_t values would multiply as int, which 65,535 x 65,535
  // overflows.
  if (o.raw && (o.raw->first == 0 || o.raw->second == 0 ||
                uint64_t{o.raw->first} * o.raw->second > flicenc::MaxPictureBytes)) {
    return Error{StatusUsage, "--raw " + std::to_string(o.raw->first) + "x" +
                                  std::to_string(o.raw->second) +
                                  ": the player holds pictures of 1 to 65,535 pixels"};
  }
  // The kind decides the unit and so the limit: a speed of 5,000 is too slow in FLI ticks but fine
  // as FLC milliseconds.
  const bool fli = KindOf(o) == flicenc::FileKind::Fli;
  if (o.speed && *o.speed > (fli ? MaxFliSpeed : MaxFlcSpeed)) {
    return Error{StatusUsage, "--speed " + std::to_string(*o.speed) +
                                  " is too slow: the player keeps at most " +
                                  (fli ? "4,587 ticks (65,528 ms)" : "65,535 ms") + " per frame"};
  }
  return {};
}

Error Make(const Settings& settings, Result* result) {
  // bad_alloc is caught first because it is itself a std::exception; in the other order, running
  // out of memory would be reported as an internal error.
  try {
    return Run(settings, result);
  } catch (const std::bad_alloc&) {
    return Failed("out of memory: take fewer frames (--duration, --fps) or smaller ones");
  } catch (const std::exception& e) {
    return Internal(e.what());
  }
}

}  // namespace flicmake
