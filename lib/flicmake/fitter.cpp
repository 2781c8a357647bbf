#include "lib/flicmake/fitter.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "lib/flicmake/parallel.h"
#include "lib/flicmake/row_choice.h"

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
// The frames whose weights are worked out together (each from the frames up to Lookahead
// after it).
constexpr size_t WeightFrames = 128;
// The rows of a frame that a thread takes at a time.
constexpr size_t RowsAtATime = 4;

// Squared error of a picture against the reference, summed.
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

bool Bit(const std::vector<uint64_t>& bits, size_t p) { return (bits[p >> 6] >> (p & 63)) & 1; }

// What a frame of a try does: shows a picture whole (its target, or the schedule's),
// holds the picture, or changes the rows chosen for it.
enum class Way : uint8_t { Whole, Holds, Chosen };

}  // namespace

Fitter::Fitter(const Work& work, const IndexedFrames& frames, const std::vector<Bytes>* rgb,
               const Plan& plan, const std::vector<size_t>& sceneStarts, flicenc::FileKind kind,
               const std::vector<std::string>& names, int scheduleReach)
    : work_(work),
      frames_(frames),
      rgb_(rgb),
      plan_(plan),
      kind_(kind),
      names_(names),
      scheduleReach_(scheduleReach) {
  const size_t n = plan.frames.size();
  const uint16_t width = frames.width, height = frames.height;
  const size_t pixels = size_t{width} * height;
  // The frames of the file that show a frame beginning a scene after another.
  cut_.assign(n, false);
  for (size_t j = 1; j < n; ++j) {
    const size_t f = plan.frames[j], before = plan.frames[j - 1];
    for (size_t c : sceneStarts) cut_[j] = cut_[j] || (c > before && c <= f);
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
  // Where each frame's reference stays into the next (not across a cut, where the weights
  // begin anew).
  still_.resize(n > 0 ? n - 1 : 0);
  ParallelFor(work.threads, still_.size(), [&](size_t j) {
    if (cut_[j + 1]) return;
    std::vector<uint64_t>& bits = still_[j];
    bits.assign((pixels + 63) / 64, 0);
    const ShownPalette here(frames.Palette(plan.frames[j]));
    const ShownPalette next(frames.Palette(plan.frames[j + 1]));
    Bytes a, b;
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* from = Reference(j, y, here, a);
      const uint8_t* to = Reference(j + 1, y, next, b);
      for (size_t x = 0; x < width; ++x) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
          d += (from[3 * x + c] - to[3 * x + c]) * (from[3 * x + c] - to[3 * x + c]);
        const size_t p = y * width + x;
        if (d <= StillDistance) bits[p >> 6] |= uint64_t{1} << (p & 63);
      }
    }
  });
}

const uint8_t* Fitter::Reference(size_t j, size_t y, const ShownPalette& colours,
                                 Bytes& row) const {
  const size_t f = plan_.frames[j];
  const size_t width = frames_.width;
  if (rgb_ != nullptr) return (*rgb_)[f].data() + 3 * y * width;
  row.resize(3 * width);
  const uint8_t* target = frames_.pixels[f].data() + y * width;
  for (size_t x = 0; x < width; ++x) {
    for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(colours.rgb[target[x]][c]);
  }
  return row.data();
}

void Fitter::Weights(size_t first, size_t count, std::vector<Bytes>& weights) const {
  // How many frames ahead each pixel's reference stays, from the last frame whose weights
  // reach into these (the count stops at Lookahead, so that begun there, with none
  // counted, it is exact for every frame asked for), back to the first.
  const size_t n = plan_.frames.size();
  const size_t pixels = size_t{frames_.width} * frames_.height;
  const size_t last = std::min(n - 1, first + count - 1 + (Lookahead - 1));
  weights.resize(count);
  for (Bytes& w : weights) w.resize(pixels);
  const size_t pieces = (pixels + 4095) / 4096;
  ParallelFor(work_.threads, pieces, [&](size_t piece) {
    const size_t begin = piece * 4096, end = std::min(pixels, begin + 4096);
    uint8_t w[4096];
    std::fill(w, w + (end - begin), 1);
    for (size_t j = last + 1; j-- > first;) {
      if (j + 1 == n || cut_[j + 1]) {
        std::fill(w, w + (end - begin), 1);
      } else {
        const std::vector<uint64_t>& still = still_[j];
        for (size_t p = begin; p < end; ++p) {
          uint8_t& v = w[p - begin];
          v = Bit(still, p) ? static_cast<uint8_t>(std::min<int>(Lookahead, v + 1)) : 1;
        }
      }
      if (j < first + count) std::copy(w, w + (end - begin), weights[j - first].data() + begin);
    }
  });
}

Schedule Fitter::Arrange(double multiplier, bool forceCuts) {
  if (scheduleCosts_.whole.empty()) {
    scheduleCosts_ = MeasureSchedule(work_, frames_, rgb_, plan_, cut_, whole_, scheduleReach_);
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
  const unsigned threads = work_.threads;
  const size_t block = std::max<size_t>(32, size_t{4} * threads);
  const size_t rowGroups = (height + RowsAtATime - 1) / RowsAtATime;
  Try t;
  if (encoded != nullptr) {
    t.frameErrors.resize(n);
    t.frameBytes.resize(n);
  }
  Bytes body;
  // The frames of a block: the pictures they show and their palettes, how each comes to
  // be, the picture it is copied from (Whole, Holds), its estimate, its encoding.
  std::vector<Bytes> shown(block);
  std::vector<const Bytes*> palettes(block);
  std::vector<ShownPalette> colours(block, ShownPalette(Bytes(768, 0)));
  std::vector<Way> ways(block);
  std::vector<const Bytes*> copied(block);
  std::vector<flicenc::EncodedFrame> encodedFrames(block);
  std::vector<size_t> estimates(block);
  std::vector<bool> whole(block);
  // Of each row of the frames of a block: its error and whether it changed; of the frame
  // whose rows are chosen, each row's choice.
  std::vector<double> rowErrors(block * height);
  std::vector<char> rowMoved(block * height);
  std::vector<RowChoice> rows(height);
  std::vector<Bytes> weights;
  Bytes previous;
  const Bytes* previousPalette = nullptr;
  const bool anyScheduled =
      !holdAll && std::find(scheduled_.begin(), scheduled_.end(), true) != scheduled_.end();
  const Schedule schedule = anyScheduled ? Arrange(multipliers.coarse, forceCuts) : Schedule{};
  // How many frames each pixel has shown another colour than its target: an error that
  // has stayed is taken to stay as long again (up to as long as its input stays), so
  // that one that stays is mended in the end, while a new one counts little, as it
  // may be mended soon anyway.
  Bytes age(pixels, 0);
  size_t weightsFrom = 0;  // the first frame of weights
  for (size_t first = 0; first < n; first += block) {
    const size_t count = std::min(block, n - first);
    const auto screenOf = [&](size_t k) -> const Bytes& { return k > 0 ? shown[k - 1] : previous; };
    // What the frames from finishFrom to before k leave, worked out row by row (rows
    // [y0, y1)): the picture copied where it is, each row's error and change, the age of
    // each pixel.
    size_t finishFrom = 0;
    auto finish = [&](size_t k, size_t y0, size_t y1, Bytes& row) {
      const size_t j = first + k;
      const Bytes& target = frames_.pixels[plan_.frames[j]];
      const Bytes& screen = screenOf(k);
      Bytes& now = shown[k];
      for (size_t y = y0; y < y1; ++y) {
        const size_t at = y * width;
        if (ways[k] != Way::Chosen) std::memcpy(now.data() + at, copied[k]->data() + at, width);
        if (encoded != nullptr) {
          rowErrors[k * height + y] =
              PictureError(now.data() + at, Reference(j, y, colours[k], row), width, colours[k]);
          rowMoved[k * height + y] =
              j == 0 || std::memcmp(now.data() + at, screen.data() + at, width) != 0;
        }
        for (size_t p = at; p < at + width; ++p) {
          age[p] = now[p] == target[p] ? 0 : static_cast<uint8_t>(std::min(255, age[p] + 1));
        }
      }
    };
    // The rows of frames finished since, in their order.
    auto finished = [&](size_t upTo) {
      for (size_t k = finishFrom; k < upTo; ++k) {
        if (encoded == nullptr) continue;
        double error = 0;
        bool moved = false;
        for (size_t y = 0; y < height; ++y) {
          error += rowErrors[k * height + y];
          moved = moved || rowMoved[k * height + y] != 0;
        }
        t.error += error;
        t.frameErrors[first + k] = error;
        if (moved) ++t.pictures;
      }
      finishFrom = upTo;
    };
    for (size_t k = 0; k < count; ++k) {
      const size_t j = first + k;
      if (j >= weightsFrom + weights.size() || j < weightsFrom) {
        weightsFrom = j;
        Weights(j, std::min(WeightFrames, n - j), weights);
      }
      const size_t f = plan_.frames[j];
      const Bytes& target = frames_.pixels[f];
      const Bytes& palette = frames_.Palette(f);
      const Bytes& screen = screenOf(k);
      palettes[k] = &palette;
      if (k == 0 || palettes[k - 1] != &palette)
        colours[k] = ShownPalette(palette);
      else
        colours[k] = colours[k - 1];
      Bytes& now = shown[k];
      now.resize(pixels);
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
        ways[k] = Way::Whole;
        copied[k] = &frames_.pixels[plan_.frames[schedule.shows[j]]];
      } else if (whole[k]) {
        ways[k] = Way::Whole;
        copied[k] = &target;
      } else if (holdAll || held) {
        ways[k] = Way::Holds;
        copied[k] = &screen;
      } else {
        // The frames before finished and this one's rows chosen, on every thread, a few
        // rows at a time.
        const Bytes& still = weights[j - weightsFrom];
        const ShownPalette& shownColours = colours[k];
        ParallelFor(threads, rowGroups, [&](size_t group) {
          thread_local RowChooser chooser;
          thread_local Bytes row, weight;
          const size_t y0 = group * RowsAtATime, y1 = std::min<size_t>(height, y0 + RowsAtATime);
          for (size_t before = finishFrom; before < k; ++before) finish(before, y0, y1, row);
          weight.resize(width);
          for (size_t y = y0; y < y1; ++y) {
            const size_t at = y * width;
            for (size_t x = 0; x < width; ++x) {
              weight[x] = static_cast<uint8_t>(
                  std::min<int>(still[at + x], std::max(StaysAtLeast, 1 + age[at + x])));
            }
            rows[y] = chooser.Choose(width, screen.data() + at, target.data() + at,
                                     Reference(j, y, shownColours, row), weight.data(),
                                     shownColours, multiplier, now.data() + at);
          }
        });
        finished(k);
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
          ways[k] = Way::Whole;
          copied[k] = &target;
          estimate += whole_[j];
        } else if (bytes == 0 || changed >= keptError) {
          ways[k] = Way::Holds;
          copied[k] = &screen;
        } else {
          ways[k] = Way::Chosen;
          estimate += LineDeltaChunkBytes + bytes;
        }
      }
      estimates[k] = estimate + estimate % 2;
    }
    // What the frames not yet finished leave.
    ParallelFor(threads, rowGroups, [&](size_t group) {
      thread_local Bytes row;
      const size_t y0 = group * RowsAtATime, y1 = std::min<size_t>(height, y0 + RowsAtATime);
      for (size_t k = finishFrom; k < count; ++k) finish(k, y0, y1, row);
    });
    finished(count);
    ParallelFor(threads, count, [&](size_t k) {
      const size_t j = first + k;
      if (encoded == nullptr && !whole[k]) return;
      const bool initial = j == 0;
      const uint8_t* before = initial ? nullptr : screenOf(k).data();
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
        encoded->shown.push_back(ShownDigest(shown[k].data(), pixels, palettes[k]->data()));
      }
      encodedFrames[k] = flicenc::EncodedFrame();
    }
    previous.swap(shown[count - 1]);
    previousPalette = palettes[count - 1];
  }
  t.bytes += FlicHeaderSize;
  t.estimate += FlicHeaderSize;
  if (encoded != nullptr) {
    encoded->file = flicenc::FileHeader(kind_, width, height, plan_.speed, static_cast<uint16_t>(n),
                                        body.size());
    encoded->file.insert(encoded->file.end(), body.begin(), body.end());
    encoded->bytes = encoded->file.size();
  }
  *made = std::move(t);
  return {};
}

}  // namespace flicmake
