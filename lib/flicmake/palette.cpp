#include "lib/flicmake/palette.h"

#include <dlfcn.h>

extern "C" {
#include <libimagequant.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/flicmake/parallel.h"
#include "lib/flicmake/progress.h"
#include "lib/flicmake/scene_cuts.h"

namespace flicmake {

namespace {

constexpr size_t CubeSize = 64 * 64 * 64;  // every colour of the 6-bit DAC

inline uint32_t CubeIndex(uint8_t r6, uint8_t g6, uint8_t b6) {
  return uint32_t{r6} << 12 | uint32_t{g6} << 6 | b6;
}

// The 6-bit value nearest each 8-bit one.
const std::array<uint8_t, 256>& SixBitTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = SixBit(static_cast<uint8_t>(v));
    return t;
  }();
  return table;
}

// The nearest palette entry for every colour of the DAC, by the distance of the colours
// as shown (8 bits a component).
std::vector<uint8_t> NearestTable(unsigned threads, const Bytes& palette, unsigned entries) {
  std::vector<uint8_t> table(CubeSize);
  int shown[256][3];
  for (unsigned e = 0; e < entries; ++e) {
    for (int c = 0; c < 3; ++c) shown[e][c] = vga_colour::Level8(palette[3 * e + c]);
  }
  ParallelFor(threads, 64, [&](size_t r6) {
    for (uint32_t g6 = 0; g6 < 64; ++g6) {
      for (uint32_t b6 = 0; b6 < 64; ++b6) {
        const int r = vga_colour::Level8(static_cast<uint8_t>(r6)),
                  g = vga_colour::Level8(static_cast<uint8_t>(g6)),
                  b = vga_colour::Level8(static_cast<uint8_t>(b6));
        int best = 0, bestDistance = INT32_MAX;
        for (unsigned e = 0; e < entries; ++e) {
          const int dr = r - shown[e][0], dg = g - shown[e][1], db = b - shown[e][2];
          const int d = dr * dr + dg * dg + db * db;
          if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(e);
          }
        }
        table[CubeIndex(static_cast<uint8_t>(r6), static_cast<uint8_t>(g6),
                        static_cast<uint8_t>(b6))] = static_cast<uint8_t>(best);
      }
    }
  });
  return table;
}

// The typical distance between neighbouring colours of the palette (8-bit units): the
// strength of the ordered dither.
int Spread(const Bytes& palette, unsigned entries) {
  if (entries < 2) return 0;
  double sum = 0;
  for (unsigned a = 0; a < entries; ++a) {
    int nearest = INT32_MAX;
    for (unsigned b = 0; b < entries; ++b) {
      if (a == b) continue;
      int d = 0;
      for (int c = 0; c < 3; ++c) {
        const int v =
            vga_colour::Level8(palette[3 * a + c]) - vga_colour::Level8(palette[3 * b + c]);
        d += v * v;
      }
      if (d > 0) nearest = std::min(nearest, d);
    }
    if (nearest != INT32_MAX) sum += std::sqrt(static_cast<double>(nearest));
  }
  return std::clamp(static_cast<int>(sum / entries + 0.5), 4, 48);
}

const int Bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// The entry of every colour of the DAC that the palette holds exactly; -1 for the others.
std::vector<int16_t> ExactTable(const Bytes& palette, unsigned entries) {
  std::vector<int16_t> table(CubeSize, -1);
  for (unsigned e = entries; e-- > 0;) {  // the first of equal entries wins
    table[CubeIndex(palette[3 * e], palette[3 * e + 1], palette[3 * e + 2])] =
        static_cast<int16_t>(e);
  }
  return table;
}

// One frame mapped onto a palette. A pixel whose colour the palette holds exactly takes
// that entry, undithered.
void Remap(const uint8_t* rgb, uint16_t width, uint16_t height, const Bytes& palette,
           const std::vector<uint8_t>& nearest, const std::vector<int16_t>& exact, int spread,
           Dither dither, uint8_t* out) {
  const std::array<uint8_t, 256>& six = SixBitTable();
  const size_t n = size_t{width} * height;
  if (dither == Dither::None) {
    for (size_t i = 0; i < n; ++i) {
      out[i] = nearest[CubeIndex(six[rgb[3 * i]], six[rgb[3 * i + 1]], six[rgb[3 * i + 2]])];
    }
    return;
  }
  if (dither == Dither::Ordered) {
    for (uint16_t y = 0; y < height; ++y) {
      for (uint16_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        const int held =
            exact[CubeIndex(six[rgb[3 * i]], six[rgb[3 * i + 1]], six[rgb[3 * i + 2]])];
        if (held >= 0) {
          out[i] = static_cast<uint8_t>(held);
          continue;
        }
        const int offset = ((2 * Bayer8[y & 7][x & 7] + 1 - 64) * spread) / 128;
        uint8_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = six[std::clamp(rgb[3 * i + k] + offset, 0, 255)];
        out[i] = nearest[CubeIndex(c[0], c[1], c[2])];
      }
    }
    return;
  }
  // Floyd-Steinberg, rows in alternate directions, errors in 1/16 units.
  std::vector<int> error((size_t{width} + 2) * 3 * 2, 0);
  int* here = error.data();
  int* below = error.data() + (size_t{width} + 2) * 3;
  for (uint16_t y = 0; y < height; ++y) {
    std::fill(below, below + (size_t{width} + 2) * 3, 0);
    const bool right = y % 2 == 0;
    for (int k = 0; k < width; ++k) {
      const int x = right ? k : width - 1 - k;
      const size_t i = size_t{y} * width + static_cast<size_t>(x);
      const int held = exact[CubeIndex(six[rgb[3 * i]], six[rgb[3 * i + 1]], six[rgb[3 * i + 2]])];
      if (held >= 0) {
        out[i] = static_cast<uint8_t>(held);
        continue;
      }
      int want[3];
      uint8_t c[3];
      for (int ch = 0; ch < 3; ++ch) {
        want[ch] = std::clamp(rgb[3 * i + ch] + here[(x + 1) * 3 + ch] / 16, 0, 255);
        c[ch] = six[want[ch]];
      }
      const uint8_t index = nearest[CubeIndex(c[0], c[1], c[2])];
      out[i] = index;
      const int step = right ? 1 : -1;
      for (int ch = 0; ch < 3; ++ch) {
        const int e = want[ch] - vga_colour::Level8(palette[3 * index + ch]);
        here[(x + 1 + step) * 3 + ch] += e * 7;
        below[(x + 1 - step) * 3 + ch] += e * 3;
        below[(x + 1) * 3 + ch] += e * 5;
        below[(x + 1 + step) * 3 + ch] += e;
      }
    }
    std::swap(here, below);
  }
}

// How many of n histogram entries to give libimagequant first. It sizes its colour hash by
// the entries of the first call, as if they were a picture of n x n pixels (in 32 bits),
// and takes memory for the colours such a picture may have up front: for the tens of
// thousands of colours of a video, gigabytes of address space. A smaller first group that
// leads to the same size of hash, the other entries given after it, makes the same
// histogram, and so the same palette, in little memory.
int FirstGroup(int n) {
  const uint32_t surface = static_cast<uint32_t>(n) * static_cast<uint32_t>(n);
  const uint32_t estimated = surface / (surface > 512 * 512 ? 6 : 5);
  const int least = estimated < 66000 ? 512 : estimated < 200000 ? 630 : 1096;
  return std::min(n, least);
}

// libimagequant's palette for the colours counted (ColourCounter::Counts), each as shown.
Error MakePalette(const std::vector<uint64_t>& counts, Bytes* made, unsigned* entries) {
  std::vector<liq_histogram_entry> histogram;
  for (uint32_t k = 0; k < CubeSize; ++k) {
    const uint64_t n = counts[k];
    if (n == 0) continue;
    liq_histogram_entry e;
    e.color.r = vga_colour::Level8(static_cast<uint8_t>(k >> 12));
    e.color.g = vga_colour::Level8(static_cast<uint8_t>(k >> 6 & 63));
    e.color.b = vga_colour::Level8(static_cast<uint8_t>(k & 63));
    e.color.a = 255;
    e.count = static_cast<unsigned>(std::min<uint64_t>(n, UINT32_MAX));
    histogram.push_back(e);
  }
  Bytes palette(768, 0);
  if (histogram.size() <= 256) {  // as many colours as entries: every one kept exactly
    for (size_t e = 0; e < histogram.size(); ++e) {
      palette[3 * e + 0] = SixBit(histogram[e].color.r);
      palette[3 * e + 1] = SixBit(histogram[e].color.g);
      palette[3 * e + 2] = SixBit(histogram[e].color.b);
    }
    *entries = static_cast<unsigned>(histogram.size());
    *made = std::move(palette);
    return {};
  }
  // libimagequant spreads its work over OpenMP threads. On one histogram they cost more
  // than they save (eight times the time on 15 cores), and once done they keep spinning on
  // cores the encoder wants: one thread does it.
  // (Looked up where libimagequant brought the OpenMP runtime in, so that building needs
  // no OpenMP of its own.)
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) {
    set(1);
  }
  liq_attr* attr = liq_attr_create();
  if (attr == nullptr) return Failed("out of memory while quantising the colours");
  liq_set_max_colors(attr, 256);
  liq_set_speed(attr, 3);
  liq_set_min_posterization(attr, 2);  // the DAC keeps 6 of the 8 bits
  liq_histogram* hist = liq_histogram_create(attr);
  liq_result* result = nullptr;
  liq_error failed = hist == nullptr ? LIQ_OUT_OF_MEMORY : LIQ_OK;
  const int all = static_cast<int>(histogram.size());
  for (int at = 0; failed == LIQ_OK && at < all;) {
    const int group = at == 0 ? FirstGroup(all) : all - at;
    failed = liq_histogram_add_colors(hist, attr, histogram.data() + at, group, 0);
    at += group;
  }
  if (failed == LIQ_OK) failed = liq_histogram_quantize(hist, attr, &result);
  if (failed != LIQ_OK) {
    if (hist != nullptr) liq_histogram_destroy(hist);
    liq_attr_destroy(attr);
    return failed == LIQ_OUT_OF_MEMORY ? Failed("out of memory while quantising the colours")
                                       : Internal("the colour quantiser failed");
  }
  const liq_palette* colours = liq_get_palette(result);
  *entries = colours->count;
  for (unsigned e = 0; e < colours->count && e < 256; ++e) {
    palette[3 * e + 0] = SixBit(colours->entries[e].r);
    palette[3 * e + 1] = SixBit(colours->entries[e].g);
    palette[3 * e + 2] = SixBit(colours->entries[e].b);
  }
  liq_result_destroy(result);
  liq_histogram_destroy(hist);
  liq_attr_destroy(attr);
  *made = std::move(palette);
  return {};
}

// Puts palette (entries of it in use) in the order of previous: a colour found in both
// keeps its index, the others take the free indices whose old colours are nearest.
Bytes InOrderOf(const Bytes& previous, const Bytes& palette, unsigned entries) {
  Bytes out(768, 0);
  std::vector<bool> taken(256, false), placed(entries, false);
  for (unsigned e = 0; e < entries; ++e) {
    for (unsigned i = 0; i < 256; ++i) {
      if (!taken[i] && std::memcmp(&previous[3 * i], &palette[3 * e], 3) == 0) {
        taken[i] = placed[e] = true;
        std::memcpy(&out[3 * i], &palette[3 * e], 3);
        break;
      }
    }
  }
  for (unsigned e = 0; e < entries; ++e) {
    if (placed[e]) continue;
    int best = -1, bestDistance = INT32_MAX;
    for (unsigned i = 0; i < 256; ++i) {
      if (taken[i]) continue;
      int d = 0;
      for (int c = 0; c < 3; ++c) {
        const int v = previous[3 * i + c] - palette[3 * e + c];
        d += v * v;
      }
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    taken[best] = true;
    std::memcpy(&out[3 * best], &palette[3 * e], 3);
  }
  return out;
}

}  // namespace

const char* DitherName(Dither dither) {
  switch (dither) {
    case Dither::None:
      return "no dither";
    case Dither::Ordered:
      return "ordered dither";
    case Dither::Diffusion:
      return "diffusion dither";
  }
  return "?";
}

ColourCounter::ColourCounter(unsigned threads) {
  for (unsigned t = 0; t < std::max(1u, threads); ++t) {
    tables_.push_back(std::make_unique<Table>());
    tables_.back()->counts.assign(CubeSize, 0);
  }
}

void ColourCounter::Add(const uint8_t* rgb, size_t pixels) {
  const std::array<uint8_t, 256>& six = SixBitTable();
  // A table no other thread counts into (there are as many as threads).
  for (size_t t = 0;; t = (t + 1) % tables_.size()) {
    Table& table = *tables_[t];
    std::unique_lock<std::mutex> hold(table.lock, std::try_to_lock);
    if (!hold.owns_lock()) continue;
    uint32_t* c = table.counts.data();
    for (size_t i = 0; i < pixels; ++i) {
      ++c[CubeIndex(six[rgb[3 * i]], six[rgb[3 * i + 1]], six[rgb[3 * i + 2]])];
    }
    return;
  }
}

std::vector<uint64_t> ColourCounter::Counts() const {
  std::vector<uint64_t> all(CubeSize, 0);
  for (const auto& table : tables_) {
    for (size_t k = 0; k < CubeSize; ++k) all[k] += table->counts[k];
  }
  return all;
}

namespace {

// Frames mapped onto a palette, by the tables made for it once.
class Mapper {
 public:
  Mapper(unsigned threads, const Bytes& palette, unsigned entries, Dither dither)
      : palette_(palette),
        nearest_(NearestTable(threads, palette, std::max(entries, 1u))),
        exact_(ExactTable(palette, entries)),
        spread_(Spread(palette, entries)),
        dither_(dither) {}
  void Map(const uint8_t* rgb, uint16_t width, uint16_t height, uint8_t* out) const {
    Remap(rgb, width, height, palette_, nearest_, exact_, spread_, dither_, out);
  }

 private:
  const Bytes& palette_;
  const std::vector<uint8_t> nearest_;
  const std::vector<int16_t> exact_;
  const int spread_;
  const Dither dither_;
};

}  // namespace

Error Quantise(const Work& work, const RgbFrames& rgb, size_t count, uint16_t width,
               uint16_t height, const std::vector<uint64_t>& counts,
               const std::vector<size_t>& sceneStarts, const QuantiseOptions& options,
               Quantised* out) {
  Quantised& q = *out;
  q.frames.width = width;
  q.frames.height = height;
  q.frames.pixels.resize(count);
  q.frames.palettes.resize(count);
  const bool perScene = options.perScene && options.fixed == nullptr;
  std::vector<size_t> starts = perScene ? sceneStarts : std::vector<size_t>{0};
  starts.push_back(count);
  q.scenes = starts.size() - 1;
  const size_t pixels = size_t{width} * height;
  Phase progress(work, "quantising colours", count * (perScene ? 2 : 1));
  Work reading = work;
  reading.progress = nullptr;
  // Each frame in a task of its own, a few at a time, each holding its frame.
  const size_t most = 2 * size_t{work.threads} + 2;

  // The palettes: given, made of all frames' colours, or of each scene's, counted as the
  // frames are read again (each scene's made once its last frame is counted).
  std::vector<Bytes> palettes(q.scenes);
  std::vector<unsigned> entries(q.scenes, options.fixedEntries);
  if (options.fixed != nullptr) {
    palettes[0] = *options.fixed;
  } else if (!perScene) {
    if (Error e = MakePalette(counts, &palettes[0], &entries[0])) return e;
  } else {
    size_t scene = 0;
    auto counter = std::make_unique<ColourCounter>(work.threads);
    Tasks tasks(work.threads, most);
    if (Error e = rgb.Read(reading, [&](size_t f, const Bytes& frame) -> Error {
          auto held = std::make_shared<Bytes>(frame);
          tasks.Run([&, held] {
            counter->Add(held->data(), pixels);
            progress.Step();
          });
          if (f + 1 == starts[scene + 1]) {
            tasks.Wait();
            if (Error failed = MakePalette(counter->Counts(), &palettes[scene], &entries[scene])) {
              return failed;
            }
            ++scene;
            counter = std::make_unique<ColourCounter>(work.threads);
          }
          return {};
        })) {
      return e;
    }
    tasks.Wait();
    if (scene != q.scenes) return Internal("fewer frames read again than counted");
  }
  // Each put in the order of the one before.
  std::vector<const Bytes*> kept(q.scenes);
  std::vector<std::unique_ptr<Mapper>> mappers(q.scenes);
  for (size_t s = 0; s < q.scenes; ++s) {
    if (s > 0) {
      palettes[s] = InOrderOf(*kept[s - 1], palettes[s], entries[s]);
      entries[s] = 256;
    }
    q.colours += entries[s];
    kept[s] = q.frames.Keep(palettes[s]);
    mappers[s] = std::make_unique<Mapper>(work.threads, *kept[s], entries[s], options.dither);
  }
  // The frames mapped onto their scene's palette as they are read again.
  size_t scene = 0, read = 0;
  Tasks tasks(work.threads, most);
  if (Error e = rgb.Read(reading, [&](size_t f, const Bytes& frame) -> Error {
        if (f >= count) return Internal("more frames read again than counted");
        while (f >= starts[scene + 1]) ++scene;
        auto held = std::make_shared<Bytes>(frame);
        const Mapper* mapper = mappers[scene].get();
        q.frames.palettes[f] = kept[scene];
        tasks.Run([&, held, mapper, f] {
          q.frames.pixels[f].resize(pixels);
          mapper->Map(held->data(), width, height, q.frames.pixels[f].data());
          progress.Step();
        });
        read = f + 1;
        return {};
      })) {
    return e;
  }
  tasks.Wait();
  if (read != count) return Internal("fewer frames read again than counted");
  return {};
}

bool OnePalette(const Work& work, const IndexedFrames& in, IndexedFrames* out) {
  Bytes palette(768, 0);
  std::vector<bool> taken(256, false);
  std::vector<int> slot(CubeSize, -1);  // the index each colour has, -1: none yet
  std::vector<std::array<uint8_t, 256>> maps(in.size());
  for (size_t f = 0; f < in.size(); ++f) {
    bool used[256] = {};
    for (uint8_t v : in.pixels[f]) used[v] = true;
    const Bytes& p = in.Palette(f);
    for (int i = 0; i < 256; ++i) {
      if (!used[i]) continue;
      const uint32_t colour = CubeIndex(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
      if (slot[colour] < 0) {
        int at = i;
        if (taken[at]) {
          at = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
          if (at == 256) return false;
        }
        taken[at] = true;
        slot[colour] = at;
        std::memcpy(&palette[3 * at], &p[3 * i], 3);
      }
      maps[f][i] = static_cast<uint8_t>(slot[colour]);
    }
  }
  // Entries no pixel shows keep the first frame's colours.
  for (int i = 0; i < 256; ++i) {
    if (!taken[i] && in.size() > 0) std::memcpy(&palette[3 * i], &in.Palette(0)[3 * i], 3);
  }
  out->width = in.width;
  out->height = in.height;
  out->pixels.resize(in.size());
  out->palettes.assign(in.size(), out->Keep(palette));
  ParallelFor(work.threads, in.size(), [&](size_t f) {
    out->pixels[f].resize(in.pixels[f].size());
    for (size_t i = 0; i < in.pixels[f].size(); ++i) out->pixels[f][i] = maps[f][in.pixels[f][i]];
  });
  return true;
}

}  // namespace flicmake
