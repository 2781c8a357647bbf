#include "lib/flicmake/fitter.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "lib/flicmake/parallel.h"
#include "lib/flicmake/row_choice.h"
#include "lib/flicmake/scene_cuts.h"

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

}  // namespace

Fitter::Fitter(const Work& work, const IndexedFrames& frames, const std::vector<Bytes>* rgb,
               const Plan& plan, flicenc::FileKind kind, const std::vector<std::string>& names,
               int scheduleReach)
    : work_(work),
      frames_(frames),
      rgb_(rgb),
      plan_(plan),
      kind_(kind),
      names_(names),
      scheduleReach_(scheduleReach) {
  const size_t n = plan.frames.size();
  if (rgb_ == nullptr) {
    // The input's colours are those of its indexed pictures.
    own_.resize(frames.size());
    ParallelFor(work.threads, frames.size(), [&](size_t f) {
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
  const std::vector<size_t> cuts = SceneStarts(work, *rgb_, frames.width, frames.height);
  cut_.assign(n, false);
  for (size_t j = 1; j < n; ++j) {
    const size_t f = plan.frames[j], before = plan.frames[j - 1];
    for (size_t c : cuts) cut_[j] = cut_[j] || (c > before && c <= f);
    cuts_ += cut_[j];
  }
  // The bytes of each target as a whole picture.
  whole_.resize(n);
  ParallelFor(work.threads, n, [&](size_t j) {
    const Bytes& target = frames.pixels[plan.frames[j]];
    const std::optional<Bytes> runs =
        flicenc::EncodeByteRun(target.data(), frames.width, frames.height);
    whole_[j] = ChunkHeaderSize + (runs ? std::min(runs->size(), target.size()) : target.size());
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

Schedule Fitter::Arrange(double multiplier, bool forceCuts) {
  if (scheduleCosts_.whole.empty()) {
    scheduleCosts_ = MeasureSchedule(work_, frames_, *rgb_, plan_, cut_, whole_, scheduleReach_);
  }
  return ArrangeSchedule(scheduleCosts_, multiplier, cut_, forceCuts);
}

size_t Fitter::ScheduledFrames() const {
  return static_cast<size_t>(std::count(scheduled_.begin(), scheduled_.end(), true));
}

Error Fitter::Run(const Multipliers& multipliers, bool forceCuts, Encoded* encoded, Try* made) {
  const size_t n = plan_.frames.size();
  const uint16_t width = frames_.width, height = frames_.height;
  const size_t pixels = size_t{width} * height;
  // (the word form is left out: where the fit has chosen, it is hardly ever the smaller,
  // and trying it takes a third of the encoding's time)
  const bool wordDelta = false;
  const bool holdAll = multipliers.coarse >= LargestMultiplier;
  const size_t block = std::max<size_t>(32, size_t{4} * work_.threads);
  Try t;
  if (encoded != nullptr) {
    t.frameErrors.resize(n);
    t.frameBytes.resize(n);
  }
  Bytes body;
  std::vector<Bytes> shown(block);
  std::vector<const Bytes*> palettes(block);
  std::vector<flicenc::EncodedFrame> encodedFrames(block);
  std::vector<size_t> estimates(block);
  std::vector<bool> whole(block);
  Bytes previous;
  const Bytes* previousPalette = nullptr;
  const unsigned threads = work_.threads;
  std::vector<RowChooser> choosers(threads);
  std::vector<RowChoice> rows(height);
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
      const bool scheduled = !schedule.shows.empty() && scheduled_[j] &&
                             (j == 0 || !scheduled_[j - 1] ||
                              schedule.shows[j] != schedule.shows[j - 1] || (forceCuts && cut_[j]));
      whole[k] = j == 0 || (forceCuts && cut_[j]) || scheduled;
      // (where the schedule holds a picture that spans would smear, it stays whole)
      const bool held = !schedule.shows.empty() && scheduled_[j] && holdWhole_[j] && !whole[k];
      size_t estimate = EmptyFrameBytes;
      const Bytes* beforePalette = k > 0 ? palettes[k - 1] : previousPalette;
      if (j > 0 && *beforePalette != palette) {
        estimate += PaletteChunkBytes;
      }
      if (scheduled) {
        now = frames_.pixels[plan_.frames[schedule.shows[j]]];
      } else if (whole[k]) {
        now = target;
      } else if (holdAll || held) {
        now = screen;
      } else {
        now.resize(pixels);
        const Bytes& still = weights_[j];
        // A thread a share of the rows: their weights and their choices.
        ParallelFor(threads, threads, [&](size_t thread) {
          for (size_t y = thread; y < height; y += threads) {
            const size_t at = y * width;
            for (size_t p = at; p < at + width; ++p) {
              weight[p] =
                  static_cast<uint8_t>(std::min<int>(still[p], std::max(StaysAtLeast, 1 + age[p])));
            }
            rows[y] = choosers[thread].Choose(width, screen.data() + at, target.data() + at,
                                              rgb.data() + 3 * at, weight.data() + at, colours,
                                              multiplier, now.data() + at);
          }
        });
        // The frame as a whole: its chunk's headers against holding the picture.
        double keptError = 0, chosenCost = 0, targetError = 0;
        size_t bytes = 0, firstRow = height, lastRow = 0;
        for (size_t y = 0; y < height; ++y) {
          const RowChoice& r = rows[y];
          keptError += r.keptError;
          targetError += r.targetError;
          chosenCost += r.cost;
          bytes += r.bytes;
          if (r.bytes > 0) {
            firstRow = std::min(firstRow, y);
            lastRow = y;
          }
        }
        if (bytes > 0) bytes += lastRow + 1 - firstRow;  // a packet count a row in between
        // Of the choices of the rows, the picture held, and the target whole as a
        // byte-run picture (cheaper than any delta for some pictures), the least.
        const double changed =
            bytes > 0 ? chosenCost + multiplier * LineDeltaChunkBytes : keptError;
        const double replaced = targetError + multiplier * static_cast<double>(whole_[j]);
        if (replaced < changed && replaced < keptError) {
          now = target;
          estimate += whole_[j];
        } else if (bytes == 0 || changed >= keptError) {
          now = screen;
        } else {
          estimate += LineDeltaChunkBytes + bytes;
        }
      }
      estimates[k] = estimate + estimate % 2;
      // What the frame shows: its error and whether it changed (for the encoding), and
      // how long each pixel has been wrong.
      std::vector<double> errors(threads, 0);
      std::vector<char> moved(threads, 0);
      ParallelFor(threads, threads, [&](size_t thread) {
        for (size_t y = thread; y < height; y += threads) {
          const size_t at = y * width;
          if (encoded != nullptr) {
            errors[thread] += PictureError(now.data() + at, rgb.data() + 3 * at, width, colours);
            moved[thread] |= j == 0 || std::memcmp(now.data() + at, screen.data() + at, width) != 0;
          }
          for (size_t p = at; p < at + width; ++p) {
            age[p] = now[p] == target[p] ? 0 : static_cast<uint8_t>(std::min(255, age[p] + 1));
          }
        }
      });
      double error = 0;
      for (unsigned i = 0; i < threads; ++i) error += errors[i];
      t.error += error;
      if (encoded != nullptr) t.frameErrors[j] = error;
      if (std::any_of(moved.begin(), moved.end(), [](char c) { return c != 0; })) ++t.pictures;
    }
    ParallelFor(threads, count, [&](size_t k) {
      const size_t j = first + k;
      if (encoded == nullptr && !whole[k]) return;
      const bool initial = j == 0;
      const uint8_t* before = initial ? nullptr : k > 0 ? shown[k - 1].data() : previous.data();
      const uint8_t* beforePalette = initial ? nullptr
                                     : k > 0 ? palettes[k - 1]->data()
                                             : previousPalette->data();
      encodedFrames[k] =
          flicenc::EncodeFrame(kind_, width, height, before, beforePalette, shown[k].data(),
                               palettes[k]->data(), wordDelta, flicenc::Picture::Auto);
    });
    for (size_t k = 0; k < count; ++k) {
      const bool exact = encoded != nullptr || whole[k];
      if (exact && !encodedFrames[k].error.empty()) {
        return Failed(names_[plan_.frames[first + k]] + ": " + encodedFrames[k].error);
      }
      t.estimate += whole[k] ? encodedFrames[k].bytes.size() : estimates[k];
      t.bytes += exact ? encodedFrames[k].bytes.size() : estimates[k];
      if (encoded != nullptr) {
        t.frameBytes[first + k] = encodedFrames[k].bytes.size();
        body.insert(body.end(), encodedFrames[k].bytes.begin(), encodedFrames[k].bytes.end());
        encoded->info.push_back(encodedFrames[k].info);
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
    encoded->file = flicenc::FileHeader(kind_, width, height, plan_.speed, static_cast<uint16_t>(n),
                                        body.size());
    encoded->file.insert(encoded->file.end(), body.begin(), body.end());
  }
  *made = std::move(t);
  return {};
}

}  // namespace flicmake
