#include "fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "palette.h"
#include "parallel.h"
#include "progress.h"

namespace flicmake {

namespace {

// A frame without chunks: the picture stays.
constexpr size_t EmptyFrameBytes = FrameHeaderSize;
// The frames ahead for which a pixel's error counts, at most, and how close (squared
// 8-bit RGB distance) the input must stay for a frame to count.
constexpr uint8_t Lookahead = 24;
constexpr int StillDistance = 12 * 12;
// The frames for which an error that has stayed age frames is taken to stay on: this one
// and age more, at least StaysAtLeast.
constexpr int StaysAtLeast = 2;
// The multipliers searched, and the tries of the search (in their logarithm): from the
// estimates over all of them, then near the one encoded, then the share of frames at the
// finer of two neighbouring ones.
constexpr double LeastMultiplier = 1;
constexpr double LargestMultiplier = double(1 << 24);
constexpr int WideSteps = 5;
constexpr int NarrowSteps = 3;
constexpr int ShareSteps = 3;
// The frames of the file that show the target of a frame at most Reach before or after
// them, in the schedule of whole pictures; and the longest stretch of frames that takes
// one way (spans or the schedule) as a whole.
constexpr int Reach = 6;
constexpr int Span = 2 * Reach + 1;
constexpr size_t StretchFrames = 50;
// How much less a stretch must cost with the schedule than with spans as first encoded to
// take it (the spans gain more from the search that follows).
constexpr double ScheduleBetter = 0.9;

// The colours of a palette as shown, 8 bits a component.
struct ShownPalette {
  int rgb[256][3];
  explicit ShownPalette(const Bytes& palette) {
    for (int e = 0; e < 256; ++e) {
      for (int c = 0; c < 3; ++c) rgb[e][c] = Shown(palette[3 * e + c]);
    }
  }
};

// The slots of the file for showing each for period hundredths, each the input frame due
// at the middle of its time; inputPeriod is the time of each of the m input frames.
std::vector<size_t> Resampled(size_t m, double inputPeriod, unsigned period) {
  const double length = static_cast<double>(m) * inputPeriod;
  const size_t n = std::max<size_t>(1, static_cast<size_t>(length / period + 0.5));
  std::vector<size_t> frames;
  for (size_t j = 0; j < n; ++j) {
    const size_t at = static_cast<size_t>((j + 0.5) * period / inputPeriod);
    frames.push_back(std::min(at, m - 1));
  }
  return frames;
}

// What the fit decides for one row of a frame of the file and what it costs.
struct RowResult {
  double keep = 0;   // weighted error of the row as it stands
  double whole = 0;  // weighted error of the row's target
  double best = 0;   // weighted error plus multiplier x bytes of the row chosen
  size_t bytes = 0;  // the row's estimated bytes (0: unchanged)
};

// The rate-distortion choice for one row, in the line form's terms (a packet: skip and
// size bytes, then its pixels, or one pixel for a run). Every pixel is kept (skipped),
// written by a literal (its target, or its own value where that is closer), or covered by
// a run of one colour (begun at a pixel's target, and going on over pixels whatever their
// error). The cheapest path of error x weight + multiplier x bytes is found left to
// right with three states: no packet open, in a literal, in a run; a run keeps the colour
// it began with. The row's new pixels go to out.
struct RowChooser {
  std::vector<uint8_t> closeFrom, literalOpens, runOpens, runColour, literalValue;

  RowResult Choose(int width, const uint8_t* screen, const uint8_t* target, const uint8_t* rgb,
                   const uint8_t* weight, const ShownPalette& palette, double multiplier,
                   uint8_t* out) {
    closeFrom.resize(width);
    literalOpens.resize(width);
    runOpens.resize(width);
    runColour.resize(width);
    literalValue.resize(width);
    auto error = [&](uint8_t v, int x) {
      const uint8_t* want = rgb + 3 * x;
      int d = 0;
      for (int c = 0; c < 3; ++c)
        d += (palette.rgb[v][c] - want[c]) * (palette.rgb[v][c] - want[c]);
      return static_cast<double>(d);
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double open = 2 * multiplier, literalPixel = multiplier * (1 + 2.0 / 127),
                 runOpen = 3 * multiplier, runPixel = multiplier * (3.0 / 128);
    double a = 0, l = inf, r = inf;
    uint8_t colour = 0;
    RowResult result;
    for (int x = 0; x < width; ++x) {
      const double w = weight[x];
      const bool same = screen[x] == target[x];
      const double keep = error(screen[x], x) * w;
      result.keep += keep;
      const double targetError = same ? keep : error(target[x], x) * w;
      result.whole += targetError;
      double f = a;
      uint8_t from = 0;
      if (l < f) f = l, from = 1;
      if (r < f) f = r, from = 2;
      closeFrom[x] = from;
      // Kept.
      const double na = f + keep;
      // In a literal, its value the nearer of the target and the pixel as it is.
      const bool writeTarget = targetError < keep;
      literalValue[x] = writeTarget ? target[x] : screen[x];
      const double literalError = writeTarget ? targetError : keep;
      const double fromOpen = f + open;
      literalOpens[x] = fromOpen <= l;
      const double nl = std::min(fromOpen, l) + literalPixel + literalError;
      // In a run.
      const double fresh = f + runOpen + targetError;
      const double goOn = r + runPixel +
                          (colour == target[x]   ? targetError
                           : colour == screen[x] ? keep
                                                 : error(colour, x) * w);
      double nr;
      if (fresh <= goOn) {
        nr = fresh;
        colour = target[x];
        runOpens[x] = 1;
      } else {
        nr = goOn;
        runOpens[x] = 0;
      }
      runColour[x] = colour;
      a = na;
      l = nl;
      r = nr;
    }
    double f = a;
    int state = 0;
    if (l < f) f = l, state = 1;
    if (r < f) f = r, state = 2;
    // Back from the end: the state each pixel was in, and where each packet begins.
    size_t packets = 0, literalPixels = 0, runs = 0;
    int runLength = 0, literalLength = 0;
    for (int x = width - 1; x >= 0; --x) {
      if (state == 0) {
        out[x] = screen[x];
        state = closeFrom[x];
      } else if (state == 1) {
        out[x] = literalValue[x];
        ++literalPixels;
        ++literalLength;
        if (literalOpens[x]) {
          packets += (literalLength + 126) / 127;
          literalLength = 0;
          state = closeFrom[x];
        }
      } else {
        out[x] = runColour[x];
        ++runLength;
        if (runOpens[x]) {
          runs += (runLength + 127) / 128;
          runLength = 0;
          state = closeFrom[x];
        }
      }
    }
    const size_t bytes = packets * 2 + literalPixels + runs * 3;
    const double chosen = f;
    if (bytes == 0 || chosen + multiplier >= result.keep) {
      std::copy(screen, screen + width, out);
      result.best = result.keep;
      result.bytes = 0;
      return result;
    }
    result.best = chosen + multiplier;  // the packet count
    result.bytes = bytes + 1;
    return result;
  }
};

// The bytes of the changed spans of a row in the line form, estimated: a literal a span
// (changes less than three pixels apart in one span), a span of one colour a run.
size_t SpanBytes(const uint8_t* a, const uint8_t* b, int width) {
  size_t row = 0;
  for (int x = 0; x < width;) {
    if (a[x] == b[x]) {
      ++x;
      continue;
    }
    int end = x + 1, gap = 0;
    for (int u = x + 1; u < width && gap <= 2; ++u) {
      if (a[u] != b[u]) {
        end = u + 1;
        gap = 0;
      } else {
        ++gap;
      }
    }
    bool one = true;
    for (int u = x + 1; u < end && one; ++u) one = b[u] == b[x];
    row += 2 + (one ? 1 : static_cast<size_t>(end - x));
    x = end;
  }
  return row;
}

// Squared error of a picture against the input, summed.
double PictureError(const uint8_t* pixels, const uint8_t* rgb, size_t n,
                    const ShownPalette& palette) {
  double sum = 0;
  for (size_t p = 0; p < n; ++p) {
    for (int c = 0; c < 3; ++c) {
      const int d = palette.rgb[pixels[p]][c] - rgb[3 * p + c];
      sum += d * d;
    }
  }
  return sum;
}

// The fit's tries: what every frame of the file shows at a multiplier, and its bytes.
//
// Two ways to choose, either of them for each stretch of frames. Spans: every frame
// starts from the picture on the screen and changes the spans of pixels that mend the
// most error for their bytes (RowChooser). The schedule: every frame shows the target of
// a frame near it (its own, or one up to Reach before or after) exactly, and the picture
// changes only where the error that saves is worth its bytes; which target, and when, is
// found by dynamic programming over all frames from the error of every target at every
// frame it may stand at and the estimated bytes of every change, measured once. A
// picture held for some frames is best the one of the frame in their middle: it is
// early for the first of them and late for the last, and so wrong by less than the
// picture of the first frame held for all. Between its changes, while it holds the
// picture, the frames take spans, to mend what is worth its bytes. Where pictures move
// as a whole, so that a change costs about as much however far they moved, the schedule
// does better; where parts change on their own, the spans.
class Fitter {
 public:
  Fitter(const IndexedFrames& frames, const std::vector<Bytes>* rgb, const Plan& plan,
         flicenc::FileKind kind, const std::vector<std::string>& names)
      : frames_(frames), rgb_(rgb), plan_(plan), kind_(kind), names_(names) {
    const size_t n = plan.frames.size();
    if (rgb_ == nullptr) {
      // The input's colours are those of its indexed pictures.
      own_.resize(frames.size());
      ParallelFor(frames.size(), [&](size_t f) {
        const ShownPalette palette(frames.Palette(f));
        const Bytes& pixels = frames.pixels[f];
        Bytes& out = own_[f];
        out.resize(pixels.size() * 3);
        for (size_t p = 0; p < pixels.size(); ++p) {
          for (int c = 0; c < 3; ++c)
            out[3 * p + c] = static_cast<uint8_t>(palette.rgb[pixels[p]][c]);
        }
      });
      rgb_ = &own_;
    }
    // The frames of the file that show a frame beginning a scene after another.
    const std::vector<size_t> cuts = SceneStarts(*rgb_, frames.width, frames.height);
    cut_.assign(n, false);
    for (size_t j = 1; j < n; ++j) {
      const size_t f = plan.frames[j], before = plan.frames[j - 1];
      for (size_t c : cuts) cut_[j] = cut_[j] || (c > before && c <= f);
      cuts_ += cut_[j];
    }
    // The bytes of each target as a whole picture.
    whole_.resize(n);
    ParallelFor(n, [&](size_t j) {
      const Bytes& target = frames.pixels[plan.frames[j]];
      const std::optional<Bytes> runs =
          flicenc::EncodeByteRun(target.data(), frames.width, frames.height);
      whole_[j] = runs ? std::min(runs->size(), target.size()) : target.size();
    });
    // How long each pixel's input stays: the weight of its error.
    weights_.resize(n);
    const size_t pixels = size_t{frames.width} * frames.height;
    for (size_t j = n; j-- > 0;) {
      Bytes& w = weights_[j];
      w.assign(pixels, 1);
      if (j + 1 == n || cut_[j + 1]) continue;
      const Bytes& here = (*rgb_)[plan.frames[j]];
      const Bytes& next = (*rgb_)[plan.frames[j + 1]];
      const Bytes& ahead = weights_[j + 1];
      for (size_t p = 0; p < pixels; ++p) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
          d += (here[3 * p + c] - next[3 * p + c]) * (here[3 * p + c] - next[3 * p + c]);
        if (d <= StillDistance) w[p] = static_cast<uint8_t>(std::min<int>(Lookahead, ahead[p] + 1));
      }
    }
  }

  size_t Cuts() const { return cuts_; }
  bool Cut(size_t j) const { return cut_[j]; }

  struct Try {
    size_t bytes = 0;     // exact, or the estimate when not exact
    size_t estimate = 0;  // the bytes the choices were made for
    double error = 0;     // squared error of every frame shown against the input (encoded)
    size_t pictures = 0;  // frames that change the picture (encoded)
    std::vector<double> frameErrors;  // (encoded) of each frame
    std::vector<size_t> frameBytes;   // (encoded) of each frame
    Error failure;
  };

  // A try: the multiplier, or two: the finer (smaller) one for a share of the frames
  // spread evenly (frame j when floor((j + 1) x share) > floor(j x share)), the other for
  // the rest. Frames alike flip between holding and changing at one multiplier, so that
  // the bytes leap there; the share of two fills the leap.
  struct Multiplier {
    double coarse = 0, fine = 0, share = 0;
    double At(size_t j) const {
      return std::floor((j + 1) * share) > std::floor(j * share) ? fine : coarse;
    }
  };

  // The schedule at a multiplier: the target each frame shows (its index in the plan),
  // and for each frame the error estimated and the bytes of its change (0: held).
  struct Schedule {
    std::vector<size_t> shows;
    std::vector<double> errors;
    std::vector<size_t> bytes;
  };

  Schedule Arrange(double multiplier, bool forceCuts) {
    Measure();
    const size_t n = plan_.frames.size();
    const double inf = std::numeric_limits<double>::infinity();
    // cost[j][s]: the least cost (error + multiplier x bytes) of frames 0 to j with frame
    // j showing the target of j - Reach + s; from[j][s]: the state of frame j - 1 it
    // came from. The first frame, and a cut shown whole, show their own target.
    std::vector<std::array<double, Span>> cost(n);
    std::vector<std::array<int8_t, Span>> from(n);
    auto allowed = [&](size_t j, int s) {
      return scheduleError_[j * Span + s] < inf &&
             (!(j == 0 || (forceCuts && cut_[j])) || s == Reach);
    };
    for (int s = 0; s < Span; ++s) {
      cost[0][s] = inf;
      from[0][s] = -1;
      if (allowed(0, s)) {
        cost[0][s] = multiplier * static_cast<double>(ChunkHeaderSize +
                                                      whole_[static_cast<size_t>(s - Reach)]) +
                     scheduleError_[s];
      }
    }
    for (size_t j = 1; j < n; ++j) {
      const bool mustChange = forceCuts && cut_[j];
      for (int s = 0; s < Span; ++s) {
        cost[j][s] = inf;
        from[j][s] = -1;
        if (!allowed(j, s)) continue;
        const long m = static_cast<long>(j) - Reach + s;
        double least = inf;
        int came = -1;
        // From s + 1 on the frame before: the same target, held; from the states below
        // it: an earlier target, changed.
        for (int r = 0; r < Span && r <= s + 1; ++r) {
          const double before = cost[j - 1][r];
          if (before == inf) continue;
          const long previous = static_cast<long>(j) - 1 - Reach + r;
          double c = before;
          if (previous == m) {
            if (mustChange) continue;
          } else {
            c += multiplier * static_cast<double>(ChangeBytes(previous, m));
          }
          if (c < least) least = c, came = r;
        }
        if (came < 0) continue;
        cost[j][s] = least + scheduleError_[j * Span + s];
        from[j][s] = static_cast<int8_t>(came);
      }
    }
    Schedule out;
    int s = -1;
    for (int r = 0; r < Span; ++r) {
      if (cost[n - 1][r] < inf && (s < 0 || cost[n - 1][r] < cost[n - 1][s])) s = r;
    }
    if (s < 0) return out;
    out.shows.resize(n);
    out.errors.resize(n);
    out.bytes.assign(n, 0);
    for (size_t j = n; j-- > 0;) {
      out.shows[j] = j + static_cast<size_t>(s) - Reach;
      out.errors[j] = scheduleError_[j * Span + static_cast<size_t>(s)];
      s = from[j][static_cast<size_t>(s)];
    }
    out.bytes[0] = ChunkHeaderSize + whole_[out.shows[0]];
    for (size_t j = 1; j < n; ++j) {
      if (out.shows[j] != out.shows[j - 1] || (forceCuts && cut_[j])) {
        out.bytes[j] =
            ChangeBytes(static_cast<long>(out.shows[j - 1]), static_cast<long>(out.shows[j]));
      }
    }
    return out;
  }

  // The frames in the schedule's stretches (the others take spans).
  void UseSchedule(std::vector<bool> scheduled) { scheduled_ = std::move(scheduled); }
  size_t ScheduledFrames() const {
    return static_cast<size_t>(std::count(scheduled_.begin(), scheduled_.end(), true));
  }
  // The bytes of the target of j as a whole picture.
  size_t WholeBytes(size_t j) const { return ChunkHeaderSize + whole_[j]; }

  Try Run(double multiplier, bool forceCuts, Encoded* encoded) {
    return Run(Multiplier{multiplier, multiplier, 0}, forceCuts, encoded);
  }

  // The file at multiplier (forceCuts: frames at cuts show their scene exactly): its
  // bytes, exact when encoded is not null, where the encoding and the pictures shown go;
  // else the estimate of the choices (frames shown whole are encoded even then). At the
  // largest multiplier every frame that need not change holds the picture.
  Try Run(const Multiplier& multipliers, bool forceCuts, Encoded* encoded) {
    const size_t n = plan_.frames.size();
    const uint16_t width = frames_.width, height = frames_.height;
    const size_t pixels = size_t{width} * height;
    // (the word form is left out: where the fit has chosen, it is hardly ever the smaller,
    // and trying it takes a third of the encoding's time)
    const bool wordDelta = false;
    const bool holdAll = multipliers.coarse >= LargestMultiplier;
    const size_t block = std::max<size_t>(32, size_t{4} * Threads());
    Try t;
    if (encoded != nullptr) {
      t.frameErrors.resize(n);
      t.frameBytes.resize(n);
    }
    Bytes body;
    std::vector<Bytes> shown(block);
    std::vector<const Bytes*> palettes(block);
    std::vector<flicenc::EncodedFrame> made(block);
    std::vector<size_t> estimates(block);
    std::vector<bool> whole(block);
    Bytes previous;
    const Bytes* previousPalette = nullptr;
    const unsigned threads = Threads();
    std::vector<RowChooser> choosers(threads);
    std::vector<RowResult> rows(height);
    const bool anyScheduled =
        !holdAll && std::find(scheduled_.begin(), scheduled_.end(), true) != scheduled_.end();
    const Schedule schedule = anyScheduled ? Arrange(multipliers.coarse, forceCuts) : Schedule{};
    // How many frames each pixel has shown another colour than its target: an error that
    // has stayed is taken to stay as long again (up to as long as its input stays), so
    // that one that stays is mended in the end, while a new one counts little, as it
    // may be mended soon anyway.
    Bytes age(pixels, 0), weight(pixels);
    for (size_t first = 0; first < n; first += block) {
      const size_t count = std::min(block, n - first);
      for (size_t k = 0; k < count; ++k) {
        const size_t j = first + k;
        const size_t f = plan_.frames[j];
        const Bytes& target = frames_.pixels[f];
        const Bytes& palette = frames_.Palette(f);
        const Bytes& rgb = (*rgb_)[f];
        const Bytes& screen = k > 0 ? shown[k - 1] : previous;
        palettes[k] = &palette;
        Bytes& now = shown[k];
        const ShownPalette colours(palette);
        const double multiplier = multipliers.At(j);
        // The frames where the schedule changes the picture show its target; those where
        // it holds the picture take spans, which mend there what is worth its bytes.
        const bool scheduled =
            !schedule.shows.empty() && scheduled_[j] &&
            (j == 0 || !scheduled_[j - 1] || schedule.shows[j] != schedule.shows[j - 1] ||
             (forceCuts && cut_[j]));
        whole[k] = j == 0 || (forceCuts && cut_[j]) || scheduled;
        size_t estimate = EmptyFrameBytes;
        const Bytes* beforePalette = k > 0 ? palettes[k - 1] : previousPalette;
        if (j > 0 && *beforePalette != palette) {
          estimate += ChunkHeaderSize + 770;
        }
        if (scheduled) {
          now = frames_.pixels[plan_.frames[schedule.shows[j]]];
        } else if (whole[k]) {
          now = target;
        } else if (holdAll) {
          now = screen;
        } else {
          now.resize(pixels);
          const Bytes& still = weights_[j];
          // A thread a share of the rows: their weights and their choices.
          ParallelFor(
              threads,
              [&](size_t thread) {
                for (size_t y = thread; y < height; y += threads) {
                  const size_t at = y * width;
                  for (size_t p = at; p < at + width; ++p) {
                    weight[p] = static_cast<uint8_t>(
                        std::min<int>(still[p], std::max(StaysAtLeast, 1 + age[p])));
                  }
                  rows[y] = choosers[thread].Choose(width, screen.data() + at, target.data() + at,
                                                    rgb.data() + 3 * at, weight.data() + at,
                                                    colours, multiplier, now.data() + at);
                }
              },
              threads);
          // The frame as a whole: its chunk's headers against holding the picture.
          double keep = 0, best = 0, exact = 0;
          size_t bytes = 0, firstRow = height, lastRow = 0;
          for (size_t y = 0; y < height; ++y) {
            const RowResult& r = rows[y];
            keep += r.keep;
            exact += r.whole;
            best += r.best;
            bytes += r.bytes;
            if (r.bytes > 0) {
              firstRow = std::min(firstRow, y);
              lastRow = y;
            }
          }
          if (bytes > 0) bytes += lastRow + 1 - firstRow;  // a packet count a row in between
          // Of the choices of the rows, the picture held, and the target whole as a
          // byte-run picture (cheaper than any delta for some pictures), the least.
          const size_t chunk = ChunkHeaderSize + 4;
          const double changed = bytes > 0 ? best + multiplier * chunk : keep;
          const double replaced =
              exact + multiplier * static_cast<double>(ChunkHeaderSize + whole_[j]);
          if (replaced < changed && replaced < keep) {
            now = target;
            estimate += ChunkHeaderSize + whole_[j];
          } else if (bytes == 0 || changed >= keep) {
            now = screen;
          } else {
            estimate += chunk + bytes;
          }
        }
        estimates[k] = estimate + estimate % 2;
        // What the frame shows: its error and whether it changed (for the encoding), and
        // how long each pixel has been wrong.
        std::vector<double> errors(threads, 0);
        std::vector<char> moved(threads, 0);
        ParallelFor(
            threads,
            [&](size_t thread) {
              for (size_t y = thread; y < height; y += threads) {
                const size_t at = y * width;
                if (encoded != nullptr) {
                  errors[thread] +=
                      PictureError(now.data() + at, rgb.data() + 3 * at, width, colours);
                  moved[thread] |=
                      j == 0 || std::memcmp(now.data() + at, screen.data() + at, width) != 0;
                }
                for (size_t p = at; p < at + width; ++p) {
                  age[p] =
                      now[p] == target[p] ? 0 : static_cast<uint8_t>(std::min(255, age[p] + 1));
                }
              }
            },
            threads);
        double error = 0;
        for (unsigned i = 0; i < threads; ++i) error += errors[i];
        t.error += error;
        if (encoded != nullptr) t.frameErrors[j] = error;
        if (std::any_of(moved.begin(), moved.end(), [](char c) { return c != 0; })) ++t.pictures;
      }
      ParallelFor(count, [&](size_t k) {
        const size_t j = first + k;
        if (encoded == nullptr && !whole[k]) return;
        const bool initial = j == 0;
        const uint8_t* before = initial ? nullptr : k > 0 ? shown[k - 1].data() : previous.data();
        const uint8_t* beforePalette = initial ? nullptr
                                       : k > 0 ? palettes[k - 1]->data()
                                               : previousPalette->data();
        made[k] = flicenc::EncodeFrame(kind_, width, height, before, beforePalette, shown[k].data(),
                                       palettes[k]->data(), wordDelta, flicenc::Picture::Auto);
      });
      for (size_t k = 0; k < count; ++k) {
        const bool exact = encoded != nullptr || whole[k];
        if (exact && !made[k].error.empty()) {
          t.failure = Failed(names_[plan_.frames[first + k]] + ": " + made[k].error);
          return t;
        }
        t.estimate += whole[k] ? made[k].bytes.size() : estimates[k];
        t.bytes += exact ? made[k].bytes.size() : estimates[k];
        if (encoded != nullptr) {
          t.frameBytes[first + k] = made[k].bytes.size();
          body.insert(body.end(), made[k].bytes.begin(), made[k].bytes.end());
          encoded->info.push_back(made[k].info);
          encoded->shown.push_back(shown[k]);
          encoded->palettes.push_back(palettes[k]);
        }
      }
      previous = shown[count - 1];
      previousPalette = palettes[count - 1];
    }
    t.bytes += FlicHeaderSize;
    t.estimate += FlicHeaderSize;
    if (encoded != nullptr) {
      encoded->file = flicenc::FileHeader(kind_, width, height, plan_.speed,
                                          static_cast<uint16_t>(n), body.size());
      encoded->file.insert(encoded->file.end(), body.begin(), body.end());
    }
    return t;
  }

 private:
  // The bytes of a frame that changes the picture from the target of m to that of later.
  size_t ChangeBytes(long m, long later) const {
    const long e = later - m - 1;
    if (e < 0 || e >= Span) return ChunkHeaderSize + whole_[static_cast<size_t>(later)];
    return scheduleBytes_[static_cast<size_t>(m) * Span + static_cast<size_t>(e)];
  }

  // The schedule's measures, once: the error of every target at every frame it may stand
  // at (of its scene and palette; over every other row and column, enough to choose by),
  // and the bytes of every change from one target to one at most Span frames later (its
  // changed spans in the line form, or the later one whole, the smaller).
  void Measure() {
    if (!scheduleError_.empty()) return;
    const size_t n = plan_.frames.size();
    const uint16_t width = frames_.width, height = frames_.height;
    std::vector<size_t> scene(n, 0);
    for (size_t j = 1; j < n; ++j) scene[j] = scene[j - 1] + cut_[j];
    scheduleError_.assign(n * Span, std::numeric_limits<double>::infinity());
    scheduleBytes_.assign(n * Span, 0);
    ParallelFor(n, [&](size_t j) {
      const Bytes& rgb = (*rgb_)[plan_.frames[j]];
      const Bytes* palette = &frames_.Palette(plan_.frames[j]);
      const ShownPalette colours(*palette);
      for (int s = 0; s < Span; ++s) {
        const long at = static_cast<long>(j) - Reach + s;
        if (at < 0 || at >= static_cast<long>(n)) continue;
        const size_t m = static_cast<size_t>(at);
        if (scene[m] != scene[j] || &frames_.Palette(plan_.frames[m]) != palette) continue;
        const Bytes& target = frames_.pixels[plan_.frames[m]];
        double sum = 0;
        for (size_t y = 0; y < height; y += 2) {
          const size_t row = y * width;
          for (size_t x = 0; x < width; x += 2) {
            const int* c = colours.rgb[target[row + x]];
            const uint8_t* want = rgb.data() + 3 * (row + x);
            const int r = c[0] - want[0], g = c[1] - want[1], b = c[2] - want[2];
            sum += r * r + g * g + b * b;
          }
        }
        scheduleError_[j * Span + static_cast<size_t>(s)] = 4 * sum;
      }
      const Bytes& a = frames_.pixels[plan_.frames[j]];
      for (size_t e = 0; e < static_cast<size_t>(Span) && j + 1 + e < n; ++e) {
        const size_t later = j + 1 + e;
        const Bytes& b = frames_.pixels[plan_.frames[later]];
        size_t bytes = 0, firstRow = height, lastRow = 0;
        for (size_t y = 0; y < height; ++y) {
          const size_t row = y * width;
          if (std::memcmp(a.data() + row, b.data() + row, width) == 0) continue;
          bytes += SpanBytes(a.data() + row, b.data() + row, width);
          firstRow = std::min(firstRow, y);
          lastRow = y;
        }
        if (bytes > 0) bytes += ChunkHeaderSize + 4 + lastRow + 1 - firstRow;
        bytes = std::min(bytes, ChunkHeaderSize + whole_[later]);
        if (&frames_.Palette(plan_.frames[later]) != &frames_.Palette(plan_.frames[j])) {
          bytes += ChunkHeaderSize + 770;
        }
        scheduleBytes_[j * Span + e] = bytes;
      }
    });
  }

  const IndexedFrames& frames_;
  const std::vector<Bytes>* rgb_;
  std::vector<Bytes> own_;
  const Plan& plan_;
  flicenc::FileKind kind_;
  const std::vector<std::string>& names_;
  std::vector<bool> cut_;
  size_t cuts_ = 0;
  std::vector<Bytes> weights_;
  std::vector<size_t> whole_;  // bytes of each frame's target as a byte-run or copy chunk
  std::vector<bool> scheduled_;
  // The schedule's measures: the error of the target of j - Reach + s at frame j at
  // [j x Span + s] (infinite where it may not stand), and the bytes of a change from the
  // target of m to that of m + 1 + e at [m x Span + e].
  std::vector<double> scheduleError_;
  std::vector<size_t> scheduleBytes_;
};

}  // namespace

unsigned PeriodOf(flicenc::FileKind kind, uint32_t speed) {
  const uint32_t ms = kind == flicenc::FileKind::Fli ? static_cast<uint16_t>(speed * 100u / 7u)
                                                     : static_cast<uint16_t>(speed);
  return ms / 10 + 1;
}

uint32_t SpeedFor(flicenc::FileKind kind, double period) {
  period = std::clamp(period, 1.0, 6553.0);
  if (kind == flicenc::FileKind::Flc) {
    return static_cast<uint32_t>(std::max(1.0, std::floor(period + 0.5))) * 10 - 1;
  }
  // The tick count whose period is nearest; of two as near, the shorter period; of tick
  // counts with the same period, the largest.
  uint32_t best = 0;
  double distance = INFINITY;
  for (uint32_t t = 0; t <= 4587; ++t) {
    const double d = std::fabs(PeriodOf(kind, t) - period);
    if (d < distance - 1e-9 || (d < distance + 1e-9 && PeriodOf(kind, t) == PeriodOf(kind, best))) {
      distance = d;
      best = t;
    }
  }
  return best;
}

Plan FullPlan(size_t frames, flicenc::FileKind kind, uint32_t speed, double inputPeriod) {
  Plan p;
  p.speed = speed;
  p.period = PeriodOf(kind, speed);
  if (inputPeriod > 0 && std::fabs(inputPeriod - p.period) >= 0.5 && frames > 0) {
    p.frames = Resampled(frames, inputPeriod, p.period);
  } else {
    for (size_t f = 0; f < frames; ++f) p.frames.push_back(f);
  }
  return p;
}

Error Encode(const IndexedFrames& frames, const Plan& plan, flicenc::FileKind kind, bool keepShown,
             const std::vector<std::string>& names, Encoded* encoded) {
  const bool wordDelta = kind != flicenc::FileKind::Fli;
  Encoded e;
  Bytes body;
  // Frames go in blocks, a thread a frame, then into the file in order.
  const size_t block = std::max<size_t>(64, size_t{8} * Threads());
  std::vector<flicenc::EncodedFrame> made;
  for (size_t first = 0; first < plan.frames.size(); first += block) {
    const size_t n = std::min(block, plan.frames.size() - first);
    made.resize(n);
    ParallelFor(n, [&](size_t k) {
      const size_t j = first + k;
      const size_t f = plan.frames[j];
      const uint8_t* before = j == 0 ? nullptr : frames.pixels[plan.frames[j - 1]].data();
      const uint8_t* beforePalette = j == 0 ? nullptr : frames.Palette(plan.frames[j - 1]).data();
      made[k] = flicenc::EncodeFrame(kind, frames.width, frames.height, before, beforePalette,
                                     frames.pixels[f].data(), frames.Palette(f).data(), wordDelta,
                                     flicenc::Picture::Auto);
    });
    for (size_t k = 0; k < n; ++k) {
      const size_t f = plan.frames[first + k];
      if (!made[k].error.empty()) return Failed(names[f] + ": " + made[k].error);
      body.insert(body.end(), made[k].bytes.begin(), made[k].bytes.end());
      e.info.push_back(made[k].info);
      if (keepShown) {
        e.shown.push_back(frames.pixels[f]);
        e.palettes.push_back(&frames.Palette(f));
      }
    }
  }
  if (e.info.size() > 0xFFFF) return Failed("more than 65,535 frames");
  e.file = flicenc::FileHeader(kind, frames.width, frames.height, plan.speed,
                               static_cast<uint16_t>(e.info.size()), body.size());
  e.file.insert(e.file.end(), body.begin(), body.end());
  *encoded = std::move(e);
  return {};
}

Error Fit(const IndexedFrames& frames, const std::vector<Bytes>* rgb, const Plan& full,
          Encoded lossless, flicenc::FileKind kind, size_t budget,
          const std::vector<std::string>& names, FitResult* result) {
  FitResult& r = *result;
  r.lossless = lossless.file.size();
  r.plan = full;
  if (lossless.file.size() <= budget) {
    r.encoded = std::move(lossless);
    return {};
  }
  r.fitted = true;
  lossless = Encoded();

  Progress progress("fitting into " + Grouped(budget) + " bytes",
                    1 + WideSteps + 1 + NarrowSteps + ShareSteps + 1, "tries");
  // The largest multiplier first: whether the animation fits at all. When even its frames
  // holding the first picture take too many bytes (16 each), each frame of the file
  // stands for two periods of the input, or three, ...
  Plan plan = full;
  std::unique_ptr<Fitter> made;
  bool forceCuts = true;
  Encoded best;
  Fitter::Try most;
  for (unsigned k = 1;; ++k) {
    if (k > 1) {
      plan.period = std::min(6553u, full.period * k);
      plan.speed = SpeedFor(kind, plan.period);
      plan.period = PeriodOf(kind, plan.speed);
      plan.frames.clear();
      for (size_t at : Resampled(full.frames.size(), full.period, plan.period)) {
        plan.frames.push_back(full.frames[at]);
      }
    }
    made = std::make_unique<Fitter>(frames, rgb, plan, kind, names);
    forceCuts = true;
    best = Encoded();
    most = made->Run(LargestMultiplier, forceCuts, &best);
    if (most.failure) return most.failure;
    if (most.bytes > budget && made->Cuts() > 0) {
      forceCuts = false;  // the cuts do not fit as whole pictures: they are fitted as the rest
      best = Encoded();
      most = made->Run(LargestMultiplier, forceCuts, &best);
      if (most.failure) return most.failure;
    }
    if (most.bytes <= budget) break;
    if (plan.frames.size() == 1 || plan.period >= 6553) {
      return Failed("the animation takes " + Grouped(most.bytes) +
                    " bytes even as its first picture alone, more than " + Grouped(budget) +
                    "; nothing was written");
    }
  }
  progress.Step();
  r.plan = plan;
  Fitter& fitter = *made;
  const size_t n = plan.frames.size();
  // Then the least that fits. The multiplier whose estimate meets the budget, by
  // bisection of its logarithm, from the estimates alone (the rows' choices without their
  // encoding, a fifth of the time), with spans everywhere; then it is encoded. At that
  // multiplier each stretch of frames takes the way of less error and bytes: spans, as
  // encoded, or the schedule; when some take the schedule, that is encoded too. Then,
  // against the budget scaled by what the encoding took of its estimate, the multiplier
  // again, nearby, and the share of frames at the one below it; then encoded, with that
  // share searched again between those encoded until one fits with little of the budget
  // left. Of all that fit, the one of least error is kept.
  struct Found {
    Fitter::Try chosen;
    Encoded encoded;
    Fitter::Multiplier fits;
    size_t scheduled = 0;  // frames in the schedule's stretches
    bool any = false;
  };
  Found found;
  double low = std::log2(LeastMultiplier), high = std::log2(LargestMultiplier);
  for (int i = 0; i < WideSteps; ++i) {
    const double middle = (low + high) / 2;
    const Fitter::Try t = fitter.Run(std::exp2(middle), forceCuts, nullptr);
    progress.Step();
    (t.bytes <= budget ? high : low) = middle;
  }
  // A multiplier of the search encoded: kept when it fits with less error than the
  // one kept before.
  auto encode = [&](const Fitter::Multiplier& m) {
    Encoded e;
    Fitter::Try t = fitter.Run(m, forceCuts, &e);
    progress.Step();
    if (!t.failure && t.bytes <= budget && (!found.any || t.error < found.chosen.error)) {
      found.chosen = t;
      found.fits = m;
      found.scheduled = fitter.ScheduledFrames();
      found.encoded = std::move(e);
      found.any = true;
    }
    return t;
  };
  const double at = std::exp2(high);
  Fitter::Try coarse = encode({at, at, 0});
  if (coarse.failure) return coarse.failure;
  {
    // The ways of the stretches (scenes, cut in pieces of at most StretchFrames): each
    // its error plus the multiplier times its bytes, with spans as encoded and with the
    // schedule as estimated (a stretch that follows one of spans begins with a change).
    const Fitter::Schedule schedule = fitter.Arrange(at, forceCuts);
    std::vector<bool> scheduled(n, false);
    if (!schedule.shows.empty()) {
      for (size_t begin = 0; begin < n;) {
        size_t end = begin + 1;
        while (end < n && end - begin < StretchFrames && !fitter.Cut(end)) ++end;
        double spans = 0, whole = 0;
        for (size_t j = begin; j < end; ++j) {
          spans += coarse.frameErrors[j] + at * static_cast<double>(coarse.frameBytes[j]);
          whole +=
              schedule.errors[j] + at * static_cast<double>(EmptyFrameBytes + schedule.bytes[j]);
        }
        if (begin > 0 && !scheduled[begin - 1] && schedule.bytes[begin] == 0) {
          whole += at * static_cast<double>(fitter.WholeBytes(schedule.shows[begin]));
        }
        if (whole < ScheduleBetter * spans) {
          std::fill(scheduled.begin() + begin, scheduled.begin() + end, true);
        }
        begin = end;
      }
    }
    fitter.UseSchedule(scheduled);
    if (std::find(scheduled.begin(), scheduled.end(), true) != scheduled.end()) {
      progress.Extend(1);
      coarse = encode({at, at, 0});
      if (coarse.failure) return coarse.failure;
    }
  }
  {
    const double target =
        budget * static_cast<double>(coarse.estimate) / static_cast<double>(coarse.bytes);
    double narrowLow = high - 1.5, narrowHigh = high + 0.5;
    for (int i = 0; i < NarrowSteps; ++i) {
      const double middle = (narrowLow + narrowHigh) / 2;
      const Fitter::Try t = fitter.Run(std::exp2(middle), forceCuts, nullptr);
      progress.Step();
      (t.bytes <= target ? narrowHigh : narrowLow) = middle;
    }
    Fitter::Multiplier m{std::exp2(narrowHigh), std::exp2(narrowLow), 0};
    // The share between those known to give fewer bytes than a target (none) and more
    // (all).
    double none = 0, all = 1;
    auto share = [&](double goal) {
      for (int i = 0; i < ShareSteps; ++i) {
        m.share = (none + all) / 2;
        const Fitter::Try t = fitter.Run(m, forceCuts, nullptr);
        progress.Step();
        (t.bytes <= goal ? none : all) = m.share;
      }
      m.share = none;
    };
    share(target);
    // Encoded; again where the encoding missed the budget or left more than a five
    // hundredth of it, with the share searched again, between the largest share encoded
    // that fits and the least that does not, against the budget scaled by what this
    // encoding took of its estimate, until that finds no other share; over the budget at
    // no share, the next multiplier up.
    double fitsAt = -1, overAt = 1;  // (-1: none encoded fits yet)
    for (int i = 0; i < 8; ++i) {
      if (i > 0) progress.Extend(1);
      const Fitter::Try t = encode(m);
      if (t.failure) return t.failure;
      const double goal = budget * static_cast<double>(t.estimate) / static_cast<double>(t.bytes);
      if (t.bytes <= budget) {
        if (budget - t.bytes <= budget / 500) break;
        fitsAt = m.share;
      } else if (m.share > 0) {
        overAt = m.share;
      } else {
        m.coarse *= 1.05;
        continue;
      }
      if (overAt - fitsAt < 1.0 / 64) break;
      const double encodedShare = m.share;
      none = std::max(fitsAt, 0.0);
      all = overAt;
      progress.Extend(ShareSteps);
      share(goal);
      if (m.share == encodedShare || m.share == fitsAt) break;
    }
  }
  Fitter::Try chosen;
  if (found.any) {
    r.encoded = std::move(found.encoded);
    chosen = std::move(found.chosen);
    r.multiplier = found.fits.share > 0 ? found.fits.fine : found.fits.coarse;
  } else {
    r.encoded = std::move(best);
    chosen = std::move(most);
    r.multiplier = LargestMultiplier;
  }
  r.pictures = chosen.pictures;
  r.scheduled = found.any ? found.scheduled : 0;
  const double mse = chosen.error / (3.0 * frames.width * frames.height * n);
  r.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
  return {};
}

}  // namespace flicmake
