// decode_bench: how fast the player's reader decodes whole animations, against the limit
// that no decoder can beat on this machine.
//
//   decode_bench [--passes N] [--seconds S] [--keep DIR] [FILE ...]
//
// Without files it generates three animations with the encoder (kept in a temporary
// directory while it runs, or written to DIR and left there with --keep) and takes the
// sample animation of the source tree:
//   noise.flc   full pictures of noise: byte-run frames of short literals and runs,
//               alternating with uncompressed frames
//   delta.flc   sprites moving over a still background: small word-form deltas
//   lines.fli   an FLI whose bands of stripes scroll: line-form deltas over half the rows
//   vkr.lib     the sample
//
// Each file is served as in the player: the host's XMS driver present, the file opened
// read-only into extended memory, its header read with one 512-byte read, the animation
// created from it. One decode pass is NextFrame over all the frames; the limit pass
// copies every frame's bytes (header and data) once with memcpy, as the file table must
// move them, and stores as many bytes with memset as the decoders must store (palette
// entries and picture pixels, counted by parsing the chunks here). The replay pass makes
// the same copy and then the decoders' stores one by one, as that parse found them (a
// memcpy per literal packet, a memset per run, 16-bit stores per word run): the cost of
// storing packet by packet alone, with no packet read or checked. The passes alternate,
// for at least N passes each (default 30) and at least S seconds per file (default 1); the
// figures are medians, and each ratio is the median of the ratios of neighbouring passes,
// so that a drift of the machine's speed moves both.
//
// Printed per file: frames, bytes moved, bytes stored, the number of stores, the decode
// pass in milliseconds, frames per second and megabytes (10^6 bytes) of file per second,
// the limit pass and decode / limit, the replay pass and decode / replay. The last line
// names the largest decode / limit.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation_file.h"
#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "flicenc.h"
#include "platform/far.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "decode_bench: %s\n", message.c_str());
  std::fflush(nullptr);
  EndProgram(1);
}

// Keeps the compiler from dropping stores that nothing reads.
inline void Clobber(void* p) { __asm__ __volatile__("" : : "r"(p) : "memory"); }

// ---------------------------------------------------------------------------------------
// Test animations

struct Random {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

Bytes RandomPalette(Random& r) {
  Bytes p(flicenc::PaletteBytes);
  for (uint8_t& c : p) c = static_cast<uint8_t>(r.Below(64));
  return p;
}

constexpr uint16_t W = 320;
constexpr uint16_t H = 200;

// Pictures of noise: byte-run frames cut into literals and runs of 1 to 48 pixels, and
// uncompressed frames of plain noise; the palette changes every eighth frame.
Bytes MakeNoise() {
  Random r{1};
  flicenc::Encoder e(flicenc::FileKind::Flc, W, H, 20);
  Bytes palette = RandomPalette(r);
  Bytes picture(size_t{W} * H);
  for (int frame = 0; frame < 48; ++frame) {
    if (frame % 8 == 7) palette = RandomPalette(r);
    const bool runs = frame % 2 == 0;
    for (size_t i = 0; i < picture.size();) {
      const size_t length = std::min<size_t>(1 + r.Below(48), picture.size() - i);
      const bool run = runs && r.Below(2) == 0;
      const uint8_t value = static_cast<uint8_t>(r.Next());
      for (size_t k = 0; k < length; ++k, ++i)
        picture[i] = run ? value : static_cast<uint8_t>(r.Next());
    }
    e.AddFrame(picture, palette, runs ? flicenc::Picture::ByteRun : flicenc::Picture::Copy);
  }
  return e.Finish();
}

// A still, textured background with eight 24 x 24 sprites flying over it.
Bytes MakeDelta() {
  Random r{2};
  flicenc::Encoder e(flicenc::FileKind::Flc, W, H, 40);
  const Bytes palette = RandomPalette(r);
  Bytes background(size_t{W} * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      background[size_t{W} * y + x] = static_cast<uint8_t>((x / 8 + y / 8) % 16);
  struct Sprite {
    int x, y, dx, dy;
    uint8_t colour;
  };
  std::vector<Sprite> sprites;
  for (int i = 0; i < 8; ++i) {
    sprites.push_back({static_cast<int>(r.Below(W - 24)), static_cast<int>(r.Below(H - 24)),
                       static_cast<int>(r.Below(7)) - 3, static_cast<int>(r.Below(5)) - 2,
                       static_cast<uint8_t>(32 + 16 * i)});
  }
  Bytes picture;
  for (int frame = 0; frame < 200; ++frame) {
    picture = background;
    for (Sprite& s : sprites) {
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          const int dx = x - 12, dy = y - 12;
          if (dx * dx + dy * dy < 144)
            picture[size_t{W} * (s.y + y) + s.x + x] =
                static_cast<uint8_t>(s.colour + (x + y) % 16);
        }
      s.x += s.dx;
      s.y += s.dy;
      if (s.x < 0 || s.x > W - 24) s.dx = -s.dx, s.x += 2 * s.dx;
      if (s.y < 0 || s.y > H - 24) s.dy = -s.dy, s.y += 2 * s.dy;
    }
    e.AddFrame(picture, palette,
               frame == 0 ? flicenc::Picture::ByteRun : flicenc::Picture::WordDelta);
  }
  return e.Finish();
}

// An FLI of horizontal bands; every other band scrolls its stripes by one pixel a frame.
Bytes MakeLines() {
  Random r{3};
  flicenc::Encoder e(flicenc::FileKind::Fli, W, H, 3);
  const Bytes palette = RandomPalette(r);
  Bytes picture(size_t{W} * H);
  for (int frame = 0; frame < 120; ++frame) {
    for (int y = 0; y < H; ++y) {
      const int band = y / 10;
      const int shift = band % 2 == 0 ? frame * (1 + band % 3) : 0;
      for (int x = 0; x < W; ++x) {
        const int u = x + shift;
        picture[size_t{W} * y + x] = static_cast<uint8_t>(((u / (3 + band % 5)) % 7) * 17 + band);
      }
    }
    e.AddFrame(picture, palette,
               frame == 0 ? flicenc::Picture::ByteRun : flicenc::Picture::LineDelta);
  }
  return e.Finish();
}

// ---------------------------------------------------------------------------------------
// What a file asks of its decoder, from its own bytes

// One store of a decoder: a block of literal bytes from the frame's data, or a fill.
struct Store {
  enum Kind : uint8_t { Copy, Fill, FillWord, Palette } kind;
  uint16_t value;   // the fill's byte or word
  uint32_t to;      // offset in the picture (or the palette)
  uint32_t from;    // literals: offset in the frame's data
  uint32_t length;  // bytes
};

struct Work {
  uint16_t width = 0, height = 0, frames = 0;
  std::vector<std::pair<size_t, size_t>> moved;  // per frame: offset and bytes in the file
  std::vector<size_t> stored;                    // per frame: bytes the decoders store
  std::vector<std::vector<Store>> stores;        // per frame: the stores in order
  size_t movedTotal = 0, storedTotal = 0, packets = 0;
};

uint16_t U16(const Bytes& f, size_t at) { return at + 2 <= f.size() ? LoadU16(&f[at]) : 0; }
uint32_t U32(const Bytes& f, size_t at) { return at + 4 <= f.size() ? LoadU32(&f[at]) : 0; }

// Appends the stores of one chunk whose payload starts at p; data is the offset of the
// frame's data in the file. Positions past the picture are clipped as the decoders clip.
void ChunkStores(const Bytes& f, size_t p, size_t data, uint16_t type, uint32_t size,
                 uint32_t picture, uint16_t width, uint16_t height, std::vector<Store>* out) {
  auto byte = [&]() -> uint8_t { return p < f.size() ? f[p++] : 0; };
  auto word = [&]() -> uint16_t {
    const uint16_t w = U16(f, p);
    p += 2;
    return w;
  };
  auto add = [&](Store::Kind kind, uint32_t to, uint32_t length, uint16_t value) {
    if (kind != Store::Palette) {
      if (to >= picture) return;
      length = std::min(length, picture - to);
    }
    if (length == 0) return;
    out->push_back(Store{kind, value, to, static_cast<uint32_t>(p - data), length});
  };
  switch (type) {
    case ChunkColor256:
    case ChunkColor64: {
      const uint16_t packets = word();
      uint32_t index = 0;
      for (uint16_t i = 0; i < packets; ++i) {
        index += byte();
        uint32_t count = byte();
        if (count == 0) count = 256;
        add(Store::Palette, 3 * index, 3 * std::min(count, 256 - std::min(index, 256u)), 0);
        p += 3 * count;
        index += count;
      }
      break;
    }
    case ChunkDeltaWord:
    case ChunkDeltaLine: {
      const bool wordForm = type == ChunkDeltaWord;
      const uint32_t unit = wordForm ? 2 : 1;
      uint32_t row = wordForm ? 0 : uint32_t{word()} * width;
      const uint16_t lines = word();
      for (uint16_t l = 0; l < lines && p < f.size(); ++l) {
        uint16_t packets;
        if (wordForm) {
          uint16_t w = word();
          while (w > 0x3FFF && p < f.size()) {
            if (w >= 0xC000)
              row += (0x10000u - w) * width;
            else if (w >= 0x8000)
              add(Store::Fill, row + width - 1, 1, w & 0xFF);
            w = word();
          }
          packets = w;
        } else {
          packets = byte();
        }
        uint32_t position = row;
        for (uint16_t k = 0; k < packets; ++k) {
          position += byte();
          const int8_t s = static_cast<int8_t>(byte());
          if (s > 0) {
            add(Store::Copy, position, s * unit, 0);
            p += s * unit;
            position += s * unit;
          } else {
            const uint32_t count = static_cast<uint32_t>(-s) * unit;
            if (wordForm) {
              add(Store::FillWord, position, count, word());
            } else {
              add(Store::Fill, position, count, byte());
            }
            position += count;
          }
        }
        row += width;
      }
      break;
    }
    case ChunkBlack:
      add(Store::Fill, 0, picture, 0);
      break;
    case ChunkByteRun:
      for (uint16_t r = 0; r < height; ++r) {
        const uint8_t packets = byte();
        uint32_t position = uint32_t{r} * width;
        for (uint8_t k = 0; k < packets; ++k) {
          const int8_t s = static_cast<int8_t>(byte());
          if (s < 0) {
            add(Store::Copy, position, static_cast<uint32_t>(-s), 0);
            p += static_cast<size_t>(-s);
            position += static_cast<uint32_t>(-s);
          } else {
            add(Store::Fill, position, static_cast<uint32_t>(s), byte());
            position += static_cast<uint32_t>(s);
          }
        }
      }
      break;
    case ChunkCopy:
    case ChunkStamp: {
      const uint32_t count = std::min<uint32_t>(size - ChunkHeaderSize, picture);
      for (uint32_t at = 0; at < count; at += width) {
        add(Store::Copy, at, std::min<uint32_t>(width, count - at), 0);
        p += std::min<uint32_t>(width, count - at);
      }
      break;
    }
    default:
      break;
  }
}

Work Measure(const Bytes& f) {
  Work w;
  w.frames = U16(f, 6);
  w.width = U16(f, 8);
  w.height = U16(f, 10);
  const uint32_t picture = uint32_t{w.width} * w.height;
  size_t at = FlicHeaderSize;
  for (uint16_t frame = 0; frame < w.frames && at + FrameHeaderSize <= f.size(); ++frame) {
    while (U16(f, at + 4) == PrefixChunkType) at += U32(f, at);
    const uint32_t size = U32(f, at);
    const uint16_t chunks = U16(f, at + 6);
    w.moved.emplace_back(at, size);
    std::vector<Store> stores;
    const size_t data = at + FrameHeaderSize;
    size_t p = data;
    for (uint16_t c = 0; c < chunks; ++c) {
      const uint32_t chunkSize = U32(f, p);
      const uint16_t type = U16(f, p + 4);
      ChunkStores(f, p + ChunkHeaderSize, data, type, chunkSize, picture, w.width, w.height,
                  &stores);
      // The files here hold each payload exactly as its decoder reads it.
      p += chunkSize;
    }
    size_t stored = 0;
    for (const Store& s : stores) stored += s.length;
    w.packets += stores.size();
    w.stored.push_back(stored);
    w.stores.push_back(std::move(stores));
    w.movedTotal += size;
    w.storedTotal += stored;
    at += size;
  }
  return w;
}

// ---------------------------------------------------------------------------------------
// The passes

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    std::string error;
    if (!file_.Open(path, &error)) Fail(path + ": " + error);
    if (Files().slots[file_.Slot()].inXms != 1) Fail(path + ": not held in extended memory");
  }

  // One decode pass: NextFrame over all frames, from a fresh animation object. Seconds.
  double Decode(unsigned* frames) {
    if (!file_.Restart()) Fail("cannot create the animation");
    FlicAnimation& a = file_.Animation();
    unsigned n = 0;
    const auto start = Clock::now();
    while (a.NextFrame() == 1) ++n;
    const auto end = Clock::now();
    *frames = n;
    return std::chrono::duration<double>(end - start).count();
  }

 private:
  AnimationFile file_;
};

// One limit pass: every frame's bytes copied once, and as many bytes stored as the frame's
// decoders store, into buffers of the sizes the decoder uses. Seconds.
double Limit(const Bytes& file, const Work& w, uint8_t* frameData, uint8_t* picture) {
  const size_t pictureBytes = size_t{w.width} * w.height;
  const auto start = Clock::now();
  for (size_t i = 0; i < w.moved.size(); ++i) {
    std::memcpy(frameData, file.data() + w.moved[i].first, w.moved[i].second);
    Clobber(frameData);
    for (size_t left = w.stored[i]; left != 0;) {
      const size_t n = std::min(left, pictureBytes);
      std::memset(picture, static_cast<int>(i), n);
      Clobber(picture);
      left -= n;
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One replay pass: the same copy of every frame's bytes, then the decoders' stores one by
// one, as found by parsing the file beforehand: what a decoder costs beyond the limit
// only for storing packet by packet, without reading or checking any packet. Seconds.
double Replay(const Bytes& file, const Work& w, uint8_t* frameData, uint8_t* picture,
              uint8_t* palette) {
  const auto start = Clock::now();
  for (size_t i = 0; i < w.moved.size(); ++i) {
    std::memcpy(frameData, file.data() + w.moved[i].first, w.moved[i].second);
    Clobber(frameData);
    const uint8_t* data = frameData + FrameHeaderSize;
    for (const Store& st : w.stores[i]) {
      uint8_t* to = picture + st.to;
      switch (st.kind) {
        case Store::Copy:
          std::memcpy(to, data + st.from, st.length);
          break;
        case Store::Fill:
          std::memset(to, st.value, st.length);
          break;
        case Store::FillWord: {
          for (uint32_t k = 0; k + 1 < st.length; k += 2) std::memcpy(to + k, &st.value, 2);
          if (st.length % 2 != 0) to[st.length - 1] = static_cast<uint8_t>(st.value);
          break;
        }
        case Store::Palette:
          std::memcpy(palette + st.to, data + st.from, st.length);
          break;
      }
    }
    Clobber(picture);
    Clobber(palette);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Result {
  std::string name;
  double ratio;
};

Result Run(const std::string& name, const std::string& path, unsigned minPasses,
           double minSeconds) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < FlicHeaderSize) Fail(path + ": cannot read");
  const Work w = Measure(file);
  OpenFile open(path);

  size_t largestFrame = 0;
  for (const auto& m : w.moved) largestFrame = std::max(largestFrame, m.second);
  std::vector<uint8_t> frameData(largestFrame + 1);
  std::vector<uint8_t> picture(size_t{w.width} * w.height + 1);
  std::vector<uint8_t> palette(PaletteBytes);

  unsigned frames = 0;
  open.Decode(&frames);  // warm-up
  Limit(file, w, frameData.data(), picture.data());
  Replay(file, w, frameData.data(), picture.data(), palette.data());
  std::vector<double> decode, limit, replay, ratio, replayRatio;
  double total = 0;
  while (decode.size() < minPasses || total < minSeconds) {
    const double d = open.Decode(&frames);
    const double l = Limit(file, w, frameData.data(), picture.data());
    const double r = Replay(file, w, frameData.data(), picture.data(), palette.data());
    decode.push_back(d);
    limit.push_back(l);
    replay.push_back(r);
    ratio.push_back(l > 0 ? d / l : 0);
    replayRatio.push_back(r > 0 ? d / r : 0);
    total += d + l + r;
  }
  const double d = Median(decode), l = Median(limit), rp = Median(replay);
  const double r = Median(ratio), rr = Median(replayRatio);
  std::printf("%-10s %6u %9zu %10zu %8zu %9.3f %9.0f %8.1f %9.3f %6.2f %9.3f %6.2f\n", name.c_str(),
              frames, w.movedTotal, w.storedTotal, w.packets, d * 1e3, frames / d,
              w.movedTotal / d / 1e6, l * 1e3, r, rp * 1e3, rr);
  std::fflush(stdout);
  return Result{name, r};
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail(path + ": cannot write");
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: decode_bench [--passes N] [--seconds S] [--keep DIR] [FILE ...]\n");
  std::fflush(nullptr);
  EndProgram(2);
}

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  Files().DetectXms();
  unsigned passes = 30;
  double seconds = 1.0;
  std::string keep;
  std::vector<std::pair<std::string, std::string>> files;  // name, path
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--passes" && i + 1 < argc) {
      passes = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::strtod(argv[++i], nullptr);
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      Usage();
    } else {
      files.emplace_back(BaseName(a), a);
    }
  }

  std::string directory;
  if (files.empty()) {
    char pattern[] = "/tmp/decode_bench.XXXXXX";
    if (!keep.empty()) {
      directory = keep;
    } else if (mkdtemp(pattern) == nullptr) {
      Fail("cannot make a temporary directory");
    } else {
      directory = pattern;
    }
    const std::pair<const char*, Bytes (*)()> made[] = {
        {"noise.flc", MakeNoise}, {"delta.flc", MakeDelta}, {"lines.fli", MakeLines}};
    for (const auto& m : made) {
      const std::string path = directory + "/" + m.first;
      WriteFile(path, m.second());
      files.emplace_back(m.first, path);
    }
    files.emplace_back("vkr.lib", std::string(SOURCE_DIR) + "/gameres/vkr.lib");
  }

  std::printf("%-10s %6s %9s %10s %8s %9s %9s %8s %9s %6s %9s %6s\n", "file", "frames", "moved",
              "stored", "stores", "decode-ms", "fps", "MB/s", "limit-ms", "ratio", "replay-ms",
              "/rep");
  Result worst{"", 0};
  for (const auto& f : files) {
    const Result r = Run(f.first, f.second, passes, seconds);
    if (r.ratio > worst.ratio) worst = r;
  }
  std::printf("worst ratio %.2f (%s)\n", worst.ratio, worst.name.c_str());

  if (!directory.empty() && keep.empty()) {
    for (const auto& f : files)
      if (f.second.rfind(directory, 0) == 0) unlink(f.second.c_str());
    rmdir(directory.c_str());
  }
  std::fflush(nullptr);
  EndProgram(0);
}
