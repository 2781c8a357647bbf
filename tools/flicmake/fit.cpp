#include "fit.h"

#include <algorithm>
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
// The multipliers searched, and the tries of the search (in their logarithm): from the
// estimates over all of them, then near the one encoded, then the share of frames at the
// finer of two neighbouring ones.
constexpr double LeastMultiplier = 1;
constexpr double LargestMultiplier = double(1 << 24);
constexpr int WideSteps = 5;
constexpr int NarrowSteps = 3;
constexpr int ShareSteps = 3;
// How much less error whole frames must have than spans at the first encoding to be taken.
constexpr double WholeFramesBetter = 0.8;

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

// What the fit decides for one frame of the file and what it costs.
struct RowResult {
  double keep = 0;        // weighted error of the row as it stands
  double whole = 0;       // weighted error of the row's target
  double best = 0;        // weighted error plus multiplier x bytes of the row chosen
  size_t bytes = 0;       // the row's estimated bytes (0: unchanged)
  size_t exactBytes = 0;  // the bytes of its changed spans as they are (0: none)
};

// The rate-distortion choice for one row, in the line form's terms (a packet: skip and
// size bytes, then its pixels, or one pixel for a run). Every pixel is kept (skipped),
// written by a literal (its target, or its own value where that is closer), or covered by
// a run of one colour (begun at a pixel's target, and going on over pixels whatever their
// error). The cheapest path of error x weight + multiplier x bytes is found left to
// right with three states: no packet open, in a literal, in a run; a run keeps the colour
// it began with. The row's new pixels go to out.
struct RowChooser {
  std::vector<double> costs;
  std::vector<uint8_t> closeFrom, literalOpens, runOpens, runColour, literalValue;

  // The errors of the row as it stands and of its target, over the pixels where they
  // differ (out: as it stands).
  RowResult Totals(int width, const uint8_t* screen, const uint8_t* target, const uint8_t* rgb,
                   const uint8_t* weight, const ShownPalette& palette, uint8_t* out) {
    RowResult result;
    for (int x = 0; x < width; ++x) {
      if (screen[x] == target[x]) continue;  // (the same error either way)
      const uint8_t* want = rgb + 3 * x;
      int keep = 0, whole = 0;
      for (int c = 0; c < 3; ++c) {
        keep += (palette.rgb[screen[x]][c] - want[c]) * (palette.rgb[screen[x]][c] - want[c]);
        whole += (palette.rgb[target[x]][c] - want[c]) * (palette.rgb[target[x]][c] - want[c]);
      }
      result.keep += static_cast<double>(keep) * weight[x];
      result.whole += static_cast<double>(whole) * weight[x];
    }
    result.best = result.keep;
    std::copy(screen, screen + width, out);
    return result;
  }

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
      const double keep = error(screen[x], x) * w;
      result.keep += keep;
      const double targetError = error(target[x], x) * w;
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
      const double goOn = r + runPixel + (colour == target[x] ? targetError : error(colour, x) * w);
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

// One try of the fit: what every frame of the file shows at a multiplier, and its bytes.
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

  struct Try {
    size_t bytes = 0;     // exact, or the estimate when not exact
    size_t estimate = 0;  // the bytes the choices of the rows were made for
    double error = 0;     // squared error of every frame shown against the input
    size_t pictures = 0;  // frames that change the picture
    Error failure;
  };

  // The file at multiplier (forceCuts: frames at cuts show their scene exactly): its
  // bytes, exact when encoded is not null, where the encoding and the pictures shown go;
  // else the estimate of the choices (the frames made whole are encoded even then).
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

  Try Run(double multiplier, bool forceCuts, bool spans, Encoded* encoded) {
    return Run(Multiplier{multiplier, multiplier, 0}, forceCuts, spans, encoded);
  }

  // spans: the rows' spans are chosen (else each frame shows its target exactly, or holds
  // the picture).
  Try Run(const Multiplier& multipliers, bool forceCuts, bool spans, Encoded* encoded) {
    const size_t n = plan_.frames.size();
    const uint16_t width = frames_.width, height = frames_.height;
    const size_t pixels = size_t{width} * height;
    const bool wordDelta = kind_ != flicenc::FileKind::Fli;
    const size_t block = std::max<size_t>(32, size_t{4} * Threads());
    Try t;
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
    // How many frames each pixel has shown another colour than its target: an error
    // counts for that many frames more (up to as long as its input stays), so that one
    // that stays is mended in the end, while a new one counts once, as it will be
    // mended soon anyway.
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
        whole[k] = j == 0 || (forceCuts && cut_[j]) || multiplier <= 0;
        size_t estimate = EmptyFrameBytes;
        const Bytes* beforePalette = k > 0 ? palettes[k - 1] : previousPalette;
        if (j > 0 && *beforePalette != palette) {
          estimate += ChunkHeaderSize + 770;
        }
        if (whole[k]) {
          now = target;
        } else {
          now.resize(pixels);
          const Bytes& still = weights_[j];
          // A thread a share of the rows: their weights, their choices, and the bytes of
          // their changed spans as they are (the target exactly, as a delta: a literal a
          // span, a span of one colour a run).
          ParallelFor(
              threads,
              [&](size_t thread) {
                for (size_t y = thread; y < height; y += threads) {
                  const size_t at = y * width;
                  for (size_t p = at; p < at + width; ++p) {
                    weight[p] = spans ? still[p]
                                      : static_cast<uint8_t>(std::min<int>(still[p], 1 + age[p]));
                  }
                  RowChooser& c = choosers[thread];
                  rows[y] = spans ? c.Choose(width, screen.data() + at, target.data() + at,
                                             rgb.data() + 3 * at, weight.data() + at, colours,
                                             multiplier, now.data() + at)
                                  : c.Totals(width, screen.data() + at, target.data() + at,
                                             rgb.data() + 3 * at, weight.data() + at, colours,
                                             now.data() + at);
                  rows[y].exactBytes = SpanBytes(screen.data() + at, target.data() + at, width);
                }
              },
              threads);
          // The frame as a whole: its chunk's headers against holding the picture.
          double keep = 0, best = 0, exact = 0;
          size_t bytes = 0, firstRow = height, lastRow = 0;
          size_t exactBytes = 0, exactFirst = height, exactLast = 0;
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
            if (r.exactBytes > 0) {
              exactBytes += r.exactBytes + 1;
              exactFirst = std::min(exactFirst, y);
              exactLast = y;
            }
          }
          if (bytes > 0) bytes += lastRow + 1 - firstRow;  // a packet count a row in between
          if (exactBytes > 0) exactBytes += exactLast - exactFirst + 1;
          // Of the choices of the rows, the target exactly, the picture held, and the
          // target whole as a byte-run picture (cheaper than any delta for some pictures),
          // the least.
          const size_t chunk = ChunkHeaderSize + 4;
          const double changed = bytes > 0 ? best + multiplier * chunk : keep;
          const double replaced =
              exact + multiplier * static_cast<double>(ChunkHeaderSize + whole_[j]);
          const double exactly =
              exactBytes > 0 ? exact + multiplier * static_cast<double>(chunk + exactBytes) : keep;
          if (replaced < changed && replaced < keep && (spans || replaced <= exactly)) {
            now = target;
            estimate += ChunkHeaderSize + whole_[j];
          } else if (!spans && exactly < changed && exactly < keep) {
            now = target;
            estimate += chunk + exactBytes;
          } else if (bytes == 0 || changed >= keep) {
            now = screen;
          } else {
            estimate += chunk + bytes;
          }
        }
        estimates[k] = estimate + estimate % 2;
        // What the frame shows: its error, whether it changed (for the encoding), how long
        // each pixel has been wrong (for the whole frames' weights).
        std::vector<double> errors(threads, 0);
        std::vector<char> moved(threads, 0);
        if (encoded != nullptr || !spans)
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
                  if (!spans) {
                    for (size_t p = at; p < at + width; ++p) {
                      age[p] =
                          now[p] == target[p] ? 0 : static_cast<uint8_t>(std::min(255, age[p] + 1));
                    }
                  }
                }
              },
              threads);
        for (unsigned i = 0; i < threads; ++i) {
          t.error += errors[i];
        }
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
                    1 + 2 * WideSteps + 2 + NarrowSteps + ShareSteps + 1, "tries");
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
    most = made->Run(LargestMultiplier, forceCuts, false, &best);
    if (most.failure) return most.failure;
    if (most.bytes > budget && made->Cuts() > 0) {
      forceCuts = false;  // the cuts do not fit as whole pictures: they are fitted as the rest
      best = Encoded();
      most = made->Run(LargestMultiplier, forceCuts, false, &best);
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
  // Then the least that fits. The multiplier whose estimate meets the budget, by
  // bisection of its logarithm, from the estimates alone (the rows' choices without their
  // encoding, a fifth of the time); then it is encoded, and the share of frames at the
  // multiplier below it searched for from the estimates, against the budget scaled by
  // what the encoding took of its estimate; then encoded, with less of that share until
  // it fits. Twice: with the rows' spans chosen, and with every frame its target exactly
  // or held (which does better where frames change little, in few places); the one of
  // least error against the input is kept.
  struct Found {
    Fitter::Try chosen;
    Encoded encoded;
    Fitter::Multiplier fits;
    bool any = false;
  };
  struct Wide {
    double low, high;  // the logarithms of the multipliers that bracket the budget
    double error;      // at high
  };
  // The multipliers (logarithms) between low and high that bracket the budget, by the
  // estimates, from low and high themselves when they do not.
  auto bracket = [&](bool spans, double low, double high, int steps) {
    Wide w{low, high, most.error};
    for (int i = 0; i < steps; ++i) {
      const double middle = (w.low + w.high) / 2;
      const Fitter::Try t = fitter.Run(std::exp2(middle), forceCuts, spans, nullptr);
      progress.Step();
      if (t.bytes <= budget) {
        w.high = middle;
        w.error = t.error;
      } else {
        w.low = middle;
      }
    }
    return w;
  };
  // A multiplier of the search encoded: kept when it fits with less error than the
  // one kept before.
  auto encode = [&](bool spans, const Fitter::Multiplier& m, Found* found) {
    Encoded e;
    const Fitter::Try t = fitter.Run(m, forceCuts, spans, &e);
    progress.Step();
    if (!t.failure && t.bytes <= budget && (!found->any || t.error < found->chosen.error)) {
      found->chosen = t;
      found->fits = m;
      found->encoded = std::move(e);
      found->any = true;
    }
    return t;
  };
  // Two ways, each at the multiplier whose estimate meets the budget, encoded: the rows'
  // spans chosen, or every frame its target exactly or held (which does better where
  // frames change little, in few places). The one of less error goes on.
  const double least = std::log2(LeastMultiplier), largest = std::log2(LargestMultiplier);
  const Wide wides[2] = {bracket(true, least, largest, WideSteps),
                         bracket(false, least, largest, WideSteps)};
  Found found[2];
  Fitter::Try coarse[2];
  for (int way = 0; way < 2; ++way) {
    const double at = std::exp2(wides[way].high);
    coarse[way] = encode(way == 0, {at, at, 0}, &found[way]);
    if (coarse[way].failure) return coarse[way].failure;
  }
  // (whole frames only when clearly better: the spans gain more from the search after)
  const int way = found[1].any && (!found[0].any || found[1].chosen.error <
                                                        WholeFramesBetter * found[0].chosen.error);
  const bool spans = way == 0;
  {
    // Against the budget scaled by what the encoding took of its estimate, the
    // multiplier again, nearby, then the share of frames at the one below it that meets
    // it.
    const Wide& w = wides[way];
    const double target =
        budget * static_cast<double>(coarse[way].estimate) / static_cast<double>(coarse[way].bytes);
    double low = w.high - 1.5, high = w.high + 0.5;
    for (int i = 0; i < NarrowSteps; ++i) {
      const double middle = (low + high) / 2;
      const Fitter::Try t = fitter.Run(std::exp2(middle), forceCuts, spans, nullptr);
      progress.Step();
      (t.bytes <= target ? high : low) = middle;
    }
    Fitter::Multiplier m{std::exp2(high), std::exp2(low), 0};
    double none = 0, all = 1;
    for (int i = 0; i < ShareSteps; ++i) {
      m.share = (none + all) / 2;
      const Fitter::Try t = fitter.Run(m, forceCuts, spans, nullptr);
      progress.Step();
      (t.bytes <= target ? none : all) = m.share;
    }
    m.share = none;
    for (int i = 0; i < 8; ++i) {
      const Fitter::Try t = encode(spans, m, &found[way]);
      if (t.failure) return t.failure;
      if (t.bytes <= budget) break;
      // (the estimates misled: less of the share, then the next multiplier up)
      if (m.share > 0) {
        m.share = std::max(0.0, m.share - 1.0 / 8);
      } else {
        m.coarse *= 1.05;
      }
    }
  }
  Found* pick = &found[way];
  if (pick->any) {
    r.encoded = std::move(pick->encoded);
    r.pictures = pick->chosen.pictures;
    r.multiplier = pick->fits.share > 0 ? pick->fits.fine : pick->fits.coarse;
  } else {
    r.encoded = std::move(best);
    pick->chosen = most;
    r.pictures = most.pictures;
    r.multiplier = LargestMultiplier;
  }
  const double mse = pick->chosen.error / (3.0 * frames.width * frames.height * plan.frames.size());
  r.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
  return {};
}

}  // namespace flicmake
