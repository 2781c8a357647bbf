// decode_bench: how fast the player's reader decodes whole animations, against FFmpeg's
// FLI/FLC decoder, the memory-copy limit and the replay of its own stores.
//
//   decode_bench [--passes N] [--seconds S] [--keep DIR] [--tsv] [--only ours|peer]
//                [FILE ...]
//
// Without files it generates the benchmark set (bench_set.h: three animations of mixed
// content, then dense deltas and whole pictures at four sizes; kept in a temporary
// directory while it runs, or written to DIR and left there with --keep) and takes the
// sample animation of the source tree.
//
// Per file, four passes take turns:
//   decode  the player's reader, as the player runs it: the host's XMS driver present,
//           the file opened read-only into extended memory, its header read with one
//           512-byte read, the animation made from it; NextFrame over all the frames
//   peer    FFmpeg's decoder (libavcodec) on the same frames, read into memory beforehand
//   limit   every frame's bytes copied once with memcpy, as the file table must move
//           them, and as many bytes stored with one memset a frame as the decoders store
//   replay  the same copy, then the decoders' own stores one by one: the stores that
//           decode_stores logged while the real decoders ran (a memcpy per literal block,
//           a memset per run, 16-bit stores per word run, single bytes), with no packet
//           read or checked; what storing packet by packet costs by itself
// for at least N rounds (default 30) and S seconds per file (default 1). Each ratio is
// the median of the ratios within a round, so that a drift of the machine's speed moves
// both sides; "x-peer" is the peer's time over the decoder's (above 1: ours is faster).
//
// Printed per file: frames, stores, the decode pass in milliseconds and frames per
// second, the peer's pass and x-peer, the limit pass and decode / limit, the replay pass
// and decode / replay; then the lowest x-peer and the highest ratios. --tsv prints one
// tab-separated line per file instead, with the first and third quartile beside each
// median. --only runs one pass alone, N times, for a profiler (callgrind, perf).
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

#include "bench_set.h"
#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic_peer.h"
#include "lib/animation_file/animation_file.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "store_record.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using bench::StoreRecord;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "decode_bench: %s\n", message.c_str());
  std::fflush(nullptr);
  EndProgram(1);
}

// Keeps the compiler from dropping stores that nothing reads.
inline void Clobber(void* p) { __asm__ __volatile__("" : : "r"(p) : "memory"); }

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------
// What a file asks of its decoder: the frames' bytes and the stores the decoders made

struct Frame {
  uint32_t from, length;  // the frame's bytes in the file
  uint32_t data;          // where its data begins in those bytes
  uint32_t stored;        // bytes the decoders stored
  size_t first, end;      // its stores
};

struct Work {
  uint16_t width = 0, height = 0;
  std::vector<Frame> frames;
  std::vector<StoreRecord> stores;
  size_t moved = 0, stored = 0;
};

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// decode_stores lies beside this program.
std::string StoreLogProgram() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) Fail("cannot find my own path");
  self[n] = '\0';
  return Directory(self) + "/decode_stores";
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Work Measure(const std::string& path, const FlicHeader& header) {
  Work w;
  w.width = header.width;
  w.height = header.height;
  const std::string command = Quoted(StoreLogProgram()) + " " + Quoted(path);
  FILE* log = popen(command.c_str(), "r");
  if (log == nullptr) Fail("cannot run " + command);
  StoreRecord r;
  Frame frame{0, 0, 0, 0, 0, 0};
  while (std::fread(&r, sizeof r, 1, log) == 1) {
    if (r.kind == StoreRecord::EndFrame) {
      frame.from = r.from;
      frame.length = r.length;
      frame.data = r.to;
      frame.end = w.stores.size();
      w.frames.push_back(frame);
      w.moved += frame.length;
      w.stored += frame.stored;
      frame = Frame{0, 0, 0, 0, w.stores.size(), 0};
    } else {
      w.stores.push_back(r);
      frame.stored += r.length;
    }
  }
  if (pclose(log) != 0) Fail(path + ": " + command + " failed");
  return w;
}

// ---------------------------------------------------------------------------------------
// The passes

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    if (lib::Error e = file_.Open(path)) Fail(path + ": " + e.message);
    if (Files().slots[file_.Slot()].inXms != 1) Fail(path + ": not held in extended memory");
  }
  const FlicHeader& Header() const { return file_.Header(); }

  // One decode pass: NextFrame over all frames, from a fresh animation object. Seconds.
  double Decode(unsigned* frames) {
    if (!file_.Restart()) Fail("cannot create the animation");
    FlicAnimation& a = file_.Animation();
    unsigned n = 0;
    const auto start = Clock::now();
    while (a.NextFrame() == 1) ++n;
    const double s = Seconds(start);
    *frames = n;
    return s;
  }

 private:
  AnimationFile file_;
};

struct Buffers {
  std::vector<uint8_t> frameData, picture, palette;
  Buffers(const Work& w) : picture(size_t{w.width} * w.height + 1), palette(PaletteBytes) {
    uint32_t largest = 0;
    for (const Frame& f : w.frames) largest = std::max(largest, f.length);
    frameData.resize(largest + 1);
  }
};

// One limit pass: every frame's bytes copied once, and as many bytes stored as the frame's
// decoders store, into buffers of the sizes the decoder uses. Seconds.
double Limit(const Bytes& file, const Work& w, Buffers& b) {
  const size_t pictureBytes = size_t{w.width} * w.height;
  const auto start = Clock::now();
  for (size_t i = 0; i < w.frames.size(); ++i) {
    const Frame& f = w.frames[i];
    std::memcpy(b.frameData.data(), file.data() + f.from, f.length);
    Clobber(b.frameData.data());
    for (size_t left = f.stored; left != 0;) {
      const size_t n = std::min(left, pictureBytes);
      std::memset(b.picture.data(), static_cast<int>(i), n);
      Clobber(b.picture.data());
      left -= n;
    }
  }
  return Seconds(start);
}

// One replay pass: the same copy of every frame's bytes, then the decoders' stores one by
// one as they were logged. Seconds.
double Replay(const Bytes& file, const Work& w, Buffers& b) {
  uint8_t* const picture = b.picture.data();
  uint8_t* const palette = b.palette.data();
  const auto start = Clock::now();
  for (const Frame& f : w.frames) {
    std::memcpy(b.frameData.data(), file.data() + f.from, f.length);
    Clobber(b.frameData.data());
    const uint8_t* data = b.frameData.data() + f.data;
    for (size_t i = f.first; i < f.end; ++i) {
      const StoreRecord& s = w.stores[i];
      uint8_t* to = (s.target == StoreRecord::Palette ? palette : picture) + s.to;
      switch (s.kind) {
        case StoreRecord::Copy:
          std::memcpy(to, data + s.from, s.length);
          break;
        case StoreRecord::Fill:
          std::memset(to, s.value, s.length);
          break;
        case StoreRecord::FillWord: {
          uint16_t word;
          const uint8_t bytes[2] = {static_cast<uint8_t>(s.value),
                                    static_cast<uint8_t>(s.value >> 8)};
          std::memcpy(&word, bytes, 2);
          for (uint32_t k = 0; k < s.length; k += 2) std::memcpy(to + k, &word, 2);
          break;
        }
        case StoreRecord::Set:
          to[0] = static_cast<uint8_t>(s.value);
          if (s.length == 2) to[1] = static_cast<uint8_t>(s.value >> 8);
          break;
        case StoreRecord::EndFrame:
          break;
      }
    }
    Clobber(picture);
    Clobber(palette);
  }
  return Seconds(start);
}

// Median and quartiles.
struct Spread {
  double low, median, high;
};

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const size_t i = static_cast<size_t>(at);
  const double t = at - static_cast<double>(i);
  return i + 1 < v.size() ? v[i] * (1 - t) + v[i + 1] * t : v[i];
}

Spread SpreadOf(const std::vector<double>& v) {
  return Spread{Quantile(v, 0.25), Quantile(v, 0.5), Quantile(v, 0.75)};
}

struct Options {
  unsigned passes = 30;
  double seconds = 1.0;
  bool tsv = false;
  std::string only;
};

struct Result {
  std::string name;
  bool peer = false;
  Spread vsPeer{}, vsLimit{}, vsReplay{};
};

Result Run(const std::string& name, const std::string& path, const Options& o) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < FlicHeaderSize) Fail(path + ": cannot read");
  OpenFile open(path);
  Result result;
  result.name = name;
  unsigned frames = 0;

  if (o.only == "ours") {
    std::vector<double> t;
    for (unsigned i = 0; i < o.passes; ++i) t.push_back(open.Decode(&frames));
    std::printf("%-18s %6u frames, decode %9.3f ms (median of %u)\n", name.c_str(), frames,
                Quantile(t, 0.5) * 1e3, o.passes);
    return result;
  }
  bench::FlicPeer peer;
  std::string error;
  const bool havePeer =
      bench::FlicPeer::Available() && peer.Load(path, open.Header().frames, &error);
  if (!havePeer && bench::FlicPeer::Available()) {
    std::fprintf(stderr, "decode_bench: %s: the peer cannot decode it: %s\n", name.c_str(),
                 error.c_str());
  }
  if (o.only == "peer") {
    std::vector<double> t;
    unsigned pictures = 0;
    for (unsigned i = 0; havePeer && i < o.passes; ++i) t.push_back(peer.Decode(&pictures));
    std::printf("%-18s %6u pictures, peer %9.3f ms (median of %u)\n", name.c_str(), pictures,
                Quantile(t, 0.5) * 1e3, o.passes);
    return result;
  }

  const Work w = Measure(path, open.Header());
  Buffers buffers(w);
  unsigned pictures = 0;
  open.Decode(&frames);  // warm-up
  if (havePeer) peer.Decode(&pictures);
  Limit(file, w, buffers);
  Replay(file, w, buffers);
  if (frames != w.frames.size()) Fail(path + ": the store log has another frame count");

  std::vector<double> decode, peerTime, limit, replay, vsPeer, vsLimit, vsReplay;
  double total = 0;
  while (decode.size() < o.passes || total < o.seconds) {
    const double d = open.Decode(&frames);
    const double p = havePeer ? peer.Decode(&pictures) : 0;
    const double l = Limit(file, w, buffers);
    const double r = Replay(file, w, buffers);
    decode.push_back(d);
    peerTime.push_back(p);
    limit.push_back(l);
    replay.push_back(r);
    if (havePeer && d > 0) vsPeer.push_back(p / d);
    if (l > 0) vsLimit.push_back(d / l);
    if (r > 0) vsReplay.push_back(d / r);
    total += d + p + l + r;
  }
  result.peer = havePeer;
  result.vsPeer = SpreadOf(vsPeer);
  result.vsLimit = SpreadOf(vsLimit);
  result.vsReplay = SpreadOf(vsReplay);
  const Spread d = SpreadOf(decode), p = SpreadOf(peerTime), l = SpreadOf(limit),
               r = SpreadOf(replay);
  const size_t stores = w.stores.size();
  if (o.tsv) {
    std::printf("%s\t%u\t%zu\t%zu\t%zu\t%zu", name.c_str(), frames, w.moved, w.stored, stores,
                decode.size());
    for (const Spread& s : {d, p, l, r, result.vsPeer, result.vsLimit, result.vsReplay})
      std::printf("\t%.6g\t%.6g\t%.6g", s.low, s.median, s.high);
    std::printf("\n");
  } else {
    std::printf("%-18s %6u %8zu %9.3f %8.0f %6.2f", name.c_str(), frames, stores, d.median * 1e3,
                frames / d.median, stores ? d.median / static_cast<double>(stores) * 1e9 : 0);
    if (havePeer) {
      std::printf(" %9.3f %6.2f", p.median * 1e3, result.vsPeer.median);
    } else {
      std::printf(" %9s %6s", "-", "-");
    }
    std::printf(" %9.3f %6.1f %9.3f %6.2f\n", l.median * 1e3, result.vsLimit.median, r.median * 1e3,
                result.vsReplay.median);
  }
  std::fflush(stdout);
  return result;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail(path + ": cannot write");
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: decode_bench [--passes N] [--seconds S] [--keep DIR] [--tsv] "
               "[--only ours|peer] [FILE ...]\n");
  std::fflush(nullptr);
  EndProgram(2);
}

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  Files().DetectXms();
  Options o;
  std::string keep;
  std::vector<std::pair<std::string, std::string>> files;  // name, path
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--passes" && i + 1 < argc) {
      o.passes = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--seconds" && i + 1 < argc) {
      o.seconds = std::strtod(argv[++i], nullptr);
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (a == "--tsv") {
      o.tsv = true;
    } else if (a == "--only" && i + 1 < argc) {
      o.only = argv[++i];
      if (o.only != "ours" && o.only != "peer") Usage();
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
    for (const bench::MadeFile& m : bench::MadeFiles()) {
      const std::string path = directory + "/" + m.name;
      WriteFile(path, m.make());
      files.emplace_back(m.name, path);
    }
    files.emplace_back("vkr.lib", std::string(SOURCE_DIR) + "/gameres/vkr.lib");
  }

  if (o.tsv) {
    std::printf("file\tframes\tmoved\tstored\tstores\trounds");
    for (const char* f : {"decode", "peer", "limit", "replay", "x-peer", "/limit", "/replay"})
      std::printf("\t%s-q1\t%s\t%s-q3", f, f, f);
    std::printf("\n");
  } else if (o.only.empty()) {
    std::printf("peer: %s\n", bench::FlicPeer::Available()
                                  ? ("libavcodec " + bench::FlicPeer::Version()).c_str()
                                  : "none (built without libavcodec)");
    std::printf("%-18s %6s %8s %9s %8s %6s %9s %6s %9s %6s %9s %6s\n", "file", "frames", "stores",
                "decode-ms", "fps", "ns/st", "peer-ms", "x-peer", "limit-ms", "/limit", "replay-ms",
                "/rep");
  }
  std::vector<Result> results;
  for (const auto& f : files) results.push_back(Run(f.first, f.second, o));

  if (!o.tsv && o.only.empty() && !results.empty()) {
    const Result* slowest = nullptr;
    const Result* farthest = &results[0];
    const Result* farthestReplay = &results[0];
    unsigned below2 = 0, below1 = 0;
    for (const Result& r : results) {
      if (r.peer && (slowest == nullptr || r.vsPeer.median < slowest->vsPeer.median)) slowest = &r;
      if (r.peer && r.vsPeer.median < 2) ++below2;
      if (r.peer && r.vsPeer.median < 1) ++below1;
      if (r.vsLimit.median > farthest->vsLimit.median) farthest = &r;
      if (r.vsReplay.median > farthestReplay->vsReplay.median) farthestReplay = &r;
    }
    if (slowest != nullptr) {
      std::printf("lowest x-peer %.2f (%s); %u files below 2, %u below 1\n", slowest->vsPeer.median,
                  slowest->name.c_str(), below2, below1);
    }
    std::printf("highest decode / limit %.1f (%s), decode / replay %.2f (%s)\n",
                farthest->vsLimit.median, farthest->name.c_str(), farthestReplay->vsReplay.median,
                farthestReplay->name.c_str());
  }

  if (!directory.empty() && keep.empty()) {
    for (const auto& f : files)
      if (f.second.rfind(directory, 0) == 0) unlink(f.second.c_str());
    rmdir(directory.c_str());
  }
  std::fflush(nullptr);
  EndProgram(0);
}
