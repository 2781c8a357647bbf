// flicdump: decodes an FLI/FLC file with the player's own reader and prints, for every
// frame, its number and the FNV-1a 64 hashes of the picture and of the palette; it also
// writes the frames as PNG pictures, and tells what the player makes of a file.
//
//   flicdump FILE              one line "N PICTURE PALETTE" per frame, then "end N"
//   flicdump --png DIR FILE    the same lines, and every frame as DIR/frameNNNN.png
//   flicdump --bench N FILE    decodes the whole file N times; prints "fps X" last
//   flicdump --info [--frames] FILE
//                              header, frame and chunk statistics, and warnings where
//                              this reader differs from other readers (--frames: one
//                              line per frame with its chunks)
//   flicdump --check FILE      whether the player accepts and plays the file, and why not:
//                              status 0 when it does, 1 when it does not
//
// The file is opened and its header checked as the player does; a file that cannot be
// opened, has no full header or no FLI/FLC magic gives one line on stderr and status 1
// (--info and --check report such a file instead).
// As in the player, the file is held in extended memory when an XMS driver is there (the
// host's own by default; VGA_XMS=off reads it from disk instead).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "animation_file.h"
#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "flicinspect.h"
#include "flicpng.h"
#include "fnv1a.h"
#include "platform/far.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "flicdump: %s\n", message.c_str());
  std::fflush(nullptr);
  EndProgram(1);
}

// The file open in the table, with its animation made as the player makes it.
void OpenOrFail(AnimationFile& file, const std::string& path) {
  std::string error;
  if (!file.Open(path, &error)) Fail(path + ": " + error);
}

std::string PictureHash(const Animation& animation, std::vector<uint8_t>& picture) {
  picture.resize(animation.PictureBytes());
  FarCopyToNear(picture.data(), animation.frameBuffer, static_cast<uint16_t>(picture.size()));
  return HashHex(Fnv1a64(picture.data(), picture.size()));
}

std::string PaletteHash(const Animation& animation) {
  return HashHex(Fnv1a64(animation.palette, PaletteBytes));
}

// Writes the picture as DIR/frameNNNN.png, its palette shown as the VGA shows it: of each
// component the DAC keeps the low 6 bits v, which appear as the 8-bit level (v << 2) | (v >> 4).
void WritePng(const std::string& dir, unsigned frame, const Animation& animation,
              const std::vector<uint8_t>& picture) {
  uint8_t palette[PaletteBytes];
  for (unsigned i = 0; i < PaletteBytes; ++i) {
    const unsigned v = animation.palette[i] & 0x3F;
    palette[i] = static_cast<uint8_t>(v << 2 | v >> 4);
  }
  char name[32];
  std::snprintf(name, sizeof name, "/frame%04u.png", frame);
  std::string error;
  if (!flicpng::WriteIndexed(dir + name, animation.width, animation.height, picture.data(), palette,
                             &error)) {
    Fail(dir + name + ": " + error);
  }
}

void Dump(const std::string& path, const std::string& pngDir) {
  if (!pngDir.empty()) {
    std::error_code failed;
    std::filesystem::create_directories(pngDir, failed);
    if (failed) Fail(pngDir + ": " + failed.message());
  }
  AnimationFile file;
  OpenOrFail(file, path);
  FlicAnimation& animation = file.Animation();
  std::vector<uint8_t> picture;
  unsigned frames = 0;
  while (animation.NextFrame() == 1) {
    ++frames;
    const std::string pictureHash = PictureHash(animation, picture);
    std::printf("%u %s %s\n", frames, pictureHash.c_str(), PaletteHash(animation).c_str());
    if (!pngDir.empty()) WritePng(pngDir, frames, animation, picture);
  }
  std::printf("end %u\n", frames);
}

void Bench(unsigned passes, const std::string& path) {
  std::chrono::steady_clock::duration decoding{};
  unsigned long long frames = 0;
  for (unsigned pass = 0; pass < passes; ++pass) {
    AnimationFile file;
    OpenOrFail(file, path);
    FlicAnimation& animation = file.Animation();
    const auto start = std::chrono::steady_clock::now();
    while (animation.NextFrame() == 1) ++frames;
    decoding += std::chrono::steady_clock::now() - start;
  }
  const double seconds = std::chrono::duration<double>(decoding).count();
  std::printf("frames %llu seconds %.6f\n", frames, seconds);
  std::printf("fps %.1f\n", seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path + ": cannot open");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) Fail(path + ": cannot read");
  return bytes;
}

// What the analysis saw of each frame, to hold against the reader's own decoding.
struct Seen {
  std::string picture, palette;
  uint32_t readCursor;
  bool overrun;
};

// The analysis of the file, checked against the player's reader run on the file itself:
// the same frames, pictures and palettes, and every frame stopped at the same place. A
// difference is a fault of this tool, reported with status 3.
flicinspect::Report Inspect(const std::string& path) {
  std::vector<Seen> seen;
  std::vector<uint8_t> picture;
  const flicinspect::Report report = flicinspect::Analyse(
      ReadFile(path), [&](const flicinspect::FrameInfo& f, const FlicAnimation& a) {
        seen.push_back(Seen{PictureHash(a, picture), PaletteHash(a), f.readCursor, f.overrun});
      });
  if (!report.pictureMade) return report;
  AnimationFile file;
  OpenOrFail(file, path);
  FlicAnimation& animation = file.Animation();
  size_t frames = 0;
  for (; animation.NextFrame() == 1; ++frames) {
    const bool same = frames < seen.size() &&
                      seen[frames].picture == PictureHash(animation, picture) &&
                      seen[frames].palette == PaletteHash(animation) &&
                      seen[frames].readCursor == static_cast<uint32_t>(animation.readCursor) &&
                      seen[frames].overrun == animation.overrun;
    if (!same) break;
  }
  if (frames != seen.size() || animation.currentFrame != seen.size() + 1) {
    std::fprintf(
        stderr,
        "flicdump: internal error: the analysis of %s differs from the reader at frame %zu\n",
        path.c_str(), frames + 1);
    std::fflush(nullptr);
    EndProgram(3);
  }
  return report;
}

const char* Kind(const flicinspect::Report& r) {
  return r.header.magic == FliMagic ? "FLI" : "FLC";
}

std::string SpeedText(const flicinspect::Report& r) {
  std::string text = std::to_string(r.speedMs) + " ms per frame";
  if (r.header.magic == FliMagic) {
    text += " (" + std::to_string(r.header.speed) + " ticks of 1/70 s)";
  } else if (r.header.speed != r.speedMs) {
    text += " (the header's " + std::to_string(r.header.speed) + ", low 16 bits)";
  }
  // The player's threshold; a frame is due once more hundredths than that have passed.
  const unsigned threshold = FrameThreshold(r.speedMs);
  return text + "; the player shows a frame every " + std::to_string(threshold + 1) +
         " hundredths of a second";
}

void PrintInfo(const std::string& path, bool perFrame) {
  const flicinspect::Report r = Inspect(path);
  using flicinspect::Grouped;
  std::printf("file      %s: %s bytes", path.c_str(), Grouped(r.fileBytes).c_str());
  if (r.headerComplete && r.header.size != r.fileBytes) {
    std::printf(" (the header's size field says %s)", Grouped(r.header.size).c_str());
  }
  std::printf("\n");
  if (!r.headerComplete || !r.known || !r.pictureMade) {
    const std::vector<std::string> why = flicinspect::PlayerRefusals(r, ExpectedAnimationLength);
    std::printf("player    will not play it: %s\n", why.back().c_str());
    return;
  }
  std::printf("kind      %s (magic 0x%04X): palette components %s\n", Kind(r), r.header.magic,
              r.header.magic == FlcMagic ? "8-bit, divided by 4 when loaded"
                                         : "6-bit, loaded as they stand");
  std::printf("picture   %u x %u (depth %u, flags 0x%04X)\n", r.header.width, r.header.height,
              r.header.depth, r.header.flags);
  std::printf("speed     %s\n", SpeedText(r).c_str());
  std::printf("frames    %u in the header, %zu decoded", r.header.frames, r.frames.size());
  if (r.firstPicture != 0) std::printf("; the first picture in frame %u", r.firstPicture);
  std::printf("\n");

  std::map<uint16_t, unsigned> chunks;
  uint64_t dataBytes = 0;
  unsigned prefixes = 0;
  const flicinspect::FrameInfo* largest = nullptr;
  for (const flicinspect::FrameInfo& f : r.frames) {
    for (const flicinspect::ChunkInfo& c : f.chunkList) {
      if (c.headerRead) ++chunks[c.type];
    }
    dataBytes += f.dataBytes + FrameHeaderSize;
    prefixes += f.prefixes;
    if (largest == nullptr || f.dataBytes > largest->dataBytes) largest = &f;
  }
  std::printf("data      %s bytes in frames", Grouped(dataBytes).c_str());
  if (largest != nullptr) {
    std::printf(", the largest frame %u with %s bytes of data", largest->number,
                Grouped(largest->dataBytes).c_str());
  }
  if (prefixes > 0) std::printf(", %u prefix chunk(s) skipped", prefixes);
  std::printf("\n");
  std::printf("chunks   ");
  if (chunks.empty()) std::printf(" none");
  const char* separator = " ";
  for (const auto& [type, count] : chunks) {
    std::printf("%s%s %u (type %u)", separator, flicinspect::ChunkName(type), count, type);
    separator = ", ";
  }
  std::printf("\n");
  std::printf("after     ");
  if (r.stop != flicinspect::Stop::Complete) {
    std::printf("the reader stopped at offset %s\n", Grouped(r.end).c_str());
  } else if (r.end == r.fileBytes) {
    std::printf("nothing: the last frame ends the file\n");
  } else {
    if (r.extraFrames > 0)
      std::printf("%u frame(s) never read%s, then ", r.extraFrames,
                  r.ringFrame ? " (a ring frame)" : "");
    std::printf("%s bytes%s, never read\n", Grouped(r.trailingBytes).c_str(),
                r.trailingBytes == 0 ? ""
                : r.trailingZero     ? " of zeros"
                                     : "");
  }
  const std::vector<std::string> why = flicinspect::PlayerRefusals(r, ExpectedAnimationLength);
  std::printf("player    %s%s\n", why.empty() ? "plays it" : "will not play it: ",
              why.empty() ? "" : why.front().c_str());

  if (perFrame) {
    for (const flicinspect::FrameInfo& f : r.frames) {
      std::printf("frame %u at %u: %u bytes, %u chunk(s)", f.number, f.offset,
                  f.dataBytes + FrameHeaderSize, f.chunks);
      const char* between = ": ";
      for (const flicinspect::ChunkInfo& c : f.chunkList) {
        std::printf("%s", between);
        between = ", ";
        if (!c.headerRead) {
          std::printf("(no header)");
          continue;
        }
        std::printf("%s %u", flicinspect::ChunkName(c.type), c.size);
        if (c.overrun) {
          std::printf(" (overrun)");
        } else if (c.consumed != c.size) {
          std::printf(" (read %u)", c.consumed);
        }
      }
      if (!f.overrun && f.readCursor < f.dataBytes)
        std::printf(", %u bytes unread", f.dataBytes - f.readCursor);
      std::printf("\n");
    }
  }
  std::printf("warnings  %zu\n", r.warnings.size());
  for (const std::string& w : r.warnings) std::printf("warning: %s\n", w.c_str());
}

// 0 when the player accepts the file and plays all of it, 1 when not.
int Check(const std::string& path) {
  const flicinspect::Report r = Inspect(path);
  const std::vector<std::string> why = flicinspect::PlayerRefusals(r, ExpectedAnimationLength);
  if (why.empty()) {
    std::printf("%s: the player plays it: %s, %u x %u, %u frames, %u ms per frame, %s bytes\n",
                path.c_str(), Kind(r), r.header.width, r.header.height, r.header.frames, r.speedMs,
                flicinspect::Grouped(r.fileBytes).c_str());
  } else {
    std::printf("%s: the player will not play it:\n", path.c_str());
    for (const std::string& reason : why) std::printf("  %s\n", reason.c_str());
  }
  for (const std::string& w : r.warnings) {
    if (std::find(why.begin(), why.end(), w) == why.end()) std::printf("warning: %s\n", w.c_str());
  }
  return why.empty() ? 0 : 1;
}

[[noreturn]] void Usage(int status) {
  std::fprintf(
      status == 0 ? stdout : stderr,
      "usage: flicdump FILE                    per-frame hashes: N PICTURE PALETTE, then end N\n"
      "       flicdump --png DIR FILE          the same, and each frame as DIR/frameNNNN.png\n"
      "       flicdump --info [--frames] FILE  header, frames, chunks and warnings\n"
      "       flicdump --check FILE            whether the player plays FILE (status 0) or not "
      "(1)\n"
      "       flicdump --bench N FILE          decoding speed\n"
      "The PNG pictures are indexed; each 6-bit palette value v of the VGA is shown as the\n"
      "8-bit level (v << 2) | (v >> 4).\n");
  std::fflush(nullptr);
  EndProgram(static_cast<int16_t>(status));
}

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  Files().DetectXms();
  const std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    Usage(0);
  } else if (args.size() == 1 && args[0].rfind("--", 0) != 0) {
    Dump(args[0], "");
  } else if (args.size() == 3 && args[0] == "--png" && !args[1].empty()) {
    Dump(args[2], args[1]);
  } else if (args.size() == 2 && args[0] == "--check") {
    status = Check(args[1]);
  } else if ((args.size() == 2 && args[0] == "--info") ||
             (args.size() == 3 && ((args[0] == "--info" && args[1] == "--frames") ||
                                   (args[0] == "--frames" && args[1] == "--info")))) {
    PrintInfo(args.back(), args.size() == 3);
  } else if (args.size() == 3 && args[0] == "--bench") {
    char* end = nullptr;
    const unsigned long passes = std::strtoul(args[1].c_str(), &end, 10);
    if (end == args[1].c_str() || *end != '\0' || passes == 0) Usage(2);
    Bench(static_cast<unsigned>(passes), args[2]);
  } else {
    Usage(2);
  }
  std::fflush(nullptr);
  EndProgram(static_cast<int16_t>(status));
}
