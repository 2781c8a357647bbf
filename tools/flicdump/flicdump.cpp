// flicdump: decodes an FLI/FLC file with the player's own reader and prints, for every
// frame, its number and the FNV-1a 64 hashes of the picture and of the palette; it also
// writes the frames as PNG pictures or the animation as a GIF, an animated PNG or a
// video, and tells what the player makes of a file.
//
//   flicdump FILE                    one line "N PICTURE PALETTE" per frame, then "end N"
//   flicdump -p, --png=DIR FILE      the same lines, and every frame as DIR/frameNNNN.png
//   flicdump -e, --export=OUT FILE   the animation as the player shows it, in the format
//                                    OUT's name ends in (.gif, .apng or .png, .mp4, .webm;
//                                    export.h), then one line that says what was written
//   flicdump -b, --bench=N FILE      decodes the whole file N times; prints "fps X" last
//   flicdump -i, --info [-f, --frames | --json] FILE
//                                    header, frame and chunk statistics, and warnings
//                                    where this reader differs from other readers
//                                    (--frames: one line per frame with its chunks);
//                                    warnings of one kind about many frames in one line;
//                                    --json: all of it as one JSON object (info_json.h)
//   flicdump -c, --check FILE        whether the player accepts and plays the file, and
//                                    why not: status 0 when it does, 1 when it does not
//   flicdump -h, --help; --version
//
// The command line follows the tools' conventions (lib/cli/cli.h). FILE "-" is standard
// input. The file is opened and its header checked as the player does; a file that cannot
// be opened or read, an empty one and one that is no FLI/FLC file give one line on stderr,
// naming the file and the reason, and status 1, in every mode. Where the reader loses a
// frame or the chunks of one (a last frame that runs past the end of the file, padding
// inside a chunk that the reader takes as the next chunk's header), the listing and --png
// say so on stderr, one line for each frame, and --check among its reasons on stdout
// (on stderr only those it has not named). A wrong command line gives status 2, with the
// usage on stderr.
// As in the player, the file is held in extended memory when an XMS driver is there (the
// host's own by default; VGA_XMS=off reads it from disk instead).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "lib/animation_file/animation_file.h"
#include "lib/cli/cli.h"
#include "lib/flicinspect/flicinspect.h"
#include "lib/flicpng/flicpng.h"
#include "lib/safe_write/safe_write.h"
#include "platform/far.h"
#include "platform/hosted/fnv1a.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "tools/flicdump/export.h"
#include "tools/flicdump/info_json.h"

namespace {

// Every end of the program: what standard output could not take makes a failure of it.
[[noreturn]] void End(int status) {
  status = cli::FinishOutput("flicdump", status);
  std::fflush(nullptr);
  EndProgram(static_cast<int16_t>(status));
}

[[noreturn]] void Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "flicdump: %s\n", message.c_str());
  End(1);
}

// One line on stderr about the file, between the lines on stdout.
void Say(const std::string& path, const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "flicdump: %s: %s\n", ShownName(path).c_str(), text.c_str());
}

// The file open in the table, with its animation made as the player makes it (or, with
// headerOnly, its header checked only).
void OpenOrFail(AnimationFile& file, const std::string& path, bool headerOnly = false) {
  if (lib::Error e = headerOnly ? file.OpenHeader(path) : file.Open(path)) {
    Fail(ShownName(path) + ": " + e.message);
  }
}

std::vector<uint8_t> BytesOrFail(const AnimationFile& file, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!file.ReadAll(&bytes)) Fail(ShownName(path) + ": read error");
  return bytes;
}

void RestartOrFail(AnimationFile& file, const std::string& path) {
  if (!file.Restart()) Fail(ShownName(path) + ": no memory for its frame buffer");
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
  flicpng::VgaPalette(animation.palette, palette);
  char name[32];
  std::snprintf(name, sizeof name, "/frame%04u.png", frame);
  if (lib::Error e = flicpng::WriteIndexed(dir + name, animation.width, animation.height,
                                           picture.data(), palette, "flicdump")) {
    Fail(e.message);
  }
}

void Dump(const std::string& path, const std::string& pngDir) {
  AnimationFile file;
  OpenOrFail(file, path);
  // The analysis of the same bytes, for what the reader loses of them.
  const flicinspect::Report report = flicinspect::Analyse(BytesOrFail(file, path), file.Slot());
  RestartOrFail(file, path);
  if (!pngDir.empty()) {
    std::error_code failed;
    std::filesystem::create_directories(pngDir, failed);
    if (failed) Fail(pngDir + ": " + failed.message());
  }
  FlicAnimation& animation = file.Animation();
  std::vector<uint8_t> picture;
  unsigned frames = 0;
  size_t loss = 0;
  while (animation.NextFrame() == 1) {
    ++frames;
    const std::string pictureHash = PictureHash(animation, picture);
    std::printf("%u %s %s\n", frames, pictureHash.c_str(), PaletteHash(animation).c_str());
    if (!pngDir.empty()) WritePng(pngDir, frames, animation, picture);
    for (; loss < report.losses.size() && report.losses[loss].frame <= frames; ++loss) {
      Say(path, report.losses[loss].text);
    }
  }
  std::printf("end %u\n", frames);
  for (; loss < report.losses.size(); ++loss) Say(path, report.losses[loss].text);
}

// The animation as a GIF, an animated PNG or a video at the player's pacing, then one line
// that says what was written; what the reader loses on stderr.
void Export(const std::string& path, const std::string& out, flicexport::Format format) {
  AnimationFile file;
  OpenOrFail(file, path);
  const flicinspect::Report report = flicinspect::Analyse(BytesOrFail(file, path), file.Slot());
  RestartOrFail(file, path);
  flicexport::Written w;
  if (lib::Error e = flicexport::Export(file, out, format, "flicdump", &w)) {
    Fail((e.message.rfind(out + ":", 0) == 0 ? "" : ShownName(path) + ": ") + e.message);
  }
  const unsigned ms = w.period * 10;
  std::printf(
      "%s: %zu frames of %u x %u (%s), %s bytes: shown every %s ms, the first twice as "
      "long, %.2f s in all\n",
      out.c_str(), w.frames, w.width, w.height, w.encoder.c_str(),
      flicinspect::Grouped(w.bytes).c_str(), flicinspect::Grouped(ms).c_str(),
      static_cast<double>(w.frames + 1) * ms / 1000);
  for (const flicinspect::Loss& loss : report.losses) Say(path, loss.text);
}

// The file is opened once; each pass decodes it from its first frame.
void Bench(unsigned passes, const std::string& path) {
  std::chrono::steady_clock::duration decoding{};
  unsigned long long frames = 0;
  AnimationFile file;
  OpenOrFail(file, path);
  for (unsigned pass = 0; pass < passes; ++pass) {
    if (pass > 0) RestartOrFail(file, path);
    FlicAnimation& animation = file.Animation();
    const auto start = std::chrono::steady_clock::now();
    while (animation.NextFrame() == 1) ++frames;
    decoding += std::chrono::steady_clock::now() - start;
  }
  const double seconds = std::chrono::duration<double>(decoding).count();
  std::printf("frames %llu seconds %.6f\n", frames, seconds);
  std::printf("fps %.1f\n", seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
}

// What the analysis saw of each frame, to hold against the reader's own decoding.
struct Seen {
  std::string picture, palette;
  uint32_t readCursor;
  bool overrun;
};

// The analysis of a file, and what the player's reader made of the file itself.
struct Inspection {
  flicinspect::Report report;
  bool differs = false;  // the analysis differs from the reader, first at frame differsAt
  size_t differsAt = 0;
  size_t framesRead = 0;  // by the reader
  bool pictureReady = false;
  bool overrun = false;  // a frame the reader read ran past its data
};

// The analysis of the file, checked against the player's reader run on the file itself:
// the same frames, pictures and palettes, and every frame stopped at the same place.
Inspection Inspect(const std::string& path) {
  AnimationFile file;
  OpenOrFail(file, path, true);
  std::vector<Seen> seen;
  std::vector<uint8_t> picture;
  Inspection in;
  in.report = flicinspect::Analyse(
      BytesOrFail(file, path), file.Slot(),
      [&](const flicinspect::FrameInfo& f, const FlicAnimation& a) {
        seen.push_back(Seen{PictureHash(a, picture), PaletteHash(a), f.readCursor, f.overrun});
      });
  if (!in.report.pictureMade) return in;
  RestartOrFail(file, path);
  FlicAnimation& animation = file.Animation();
  size_t frames = 0;
  for (; animation.NextFrame() == 1; ++frames) {
    in.overrun = in.overrun || animation.overrun;
    const bool same = frames < seen.size() &&
                      seen[frames].picture == PictureHash(animation, picture) &&
                      seen[frames].palette == PaletteHash(animation) &&
                      seen[frames].readCursor == static_cast<uint32_t>(animation.readCursor) &&
                      seen[frames].overrun == animation.overrun;
    if (!same && !in.differs) {
      in.differs = true;
      in.differsAt = frames + 1;
    }
  }
  in.framesRead = frames;
  in.pictureReady = animation.pictureReady != 0;
  // The reader counts frames in 16 bits: after the 65,535th it stays at that number.
  const size_t next = seen.size() < 0xFFFF ? seen.size() + 1 : 0xFFFF;
  if (!in.differs && (frames != seen.size() || animation.currentFrame != next)) {
    in.differs = true;
    in.differsAt = std::min(frames, seen.size()) + 1;
  }
  return in;
}

void InternalError(const std::string& path, const Inspection& in, const char* then) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "flicdump: internal error: the analysis of %s differs from the reader at frame "
               "%zu%s\n",
               ShownName(path).c_str(), in.differsAt, then);
}

const char* Kind(const flicinspect::Report& r) {
  return r.header.magic == FliMagic ? "FLI" : "FLC";
}

void PrintInfo(const std::string& path, bool perFrame, bool asJson) {
  const Inspection in = Inspect(path);
  if (in.differs) {
    InternalError(path, in, "");
    End(3);
  }
  cli::Write(asJson ? InfoJson(in.report, ShownName(path)) + "\n"
                    : flicinspect::InfoText(in.report, ShownName(path), perFrame));
}

// 0 when the player accepts the file and plays all of it, 1 when not; the frames the
// reader loses on stderr.
int Check(const std::string& path) {
  const Inspection in = Inspect(path);
  const flicinspect::Report& r = in.report;
  const std::string name = ShownName(path);
  if (in.differs) {
    // The verdict then rests on the reader alone.
    InternalError(path, in, "; the verdict is the reader's");
    const bool plays = r.fileBytes == ExpectedAnimationLength && in.pictureReady &&
                       in.framesRead == r.header.frames && !in.overrun;
    std::printf("%s: the player %s: the reader decodes %zu of its %u frames%s%s\n", name.c_str(),
                plays ? "plays it" : "will not play it", in.framesRead, r.header.frames,
                in.overrun ? ", not all of them completely" : "",
                in.pictureReady ? "" : ", and none of them holds a picture");
    return plays ? 0 : 1;
  }
  const std::vector<std::string> why = flicinspect::PlayerRefusals(r, ExpectedAnimationLength);
  if (why.empty()) {
    std::printf("%s: the player plays it: %s, %u x %u pixels, %u frames, %s bytes; speed %s\n",
                name.c_str(), Kind(r), r.header.width, r.header.height, r.header.frames,
                flicinspect::Grouped(r.fileBytes).c_str(),
                flicinspect::SpeedWords(r.header).c_str());
  } else {
    std::printf("%s: the player will not play it:\n", name.c_str());
    for (const std::string& reason : why) std::printf("  %s\n", reason.c_str());
  }
  std::vector<std::string> told = why;
  for (const std::string& w : flicinspect::GroupedWarnings(r)) {
    if (std::find(told.begin(), told.end(), w) != told.end()) continue;
    std::printf("warning: %s\n", w.c_str());
    told.push_back(w);
  }
  // A loss that the verdict has named already is not told again on stderr (on a terminal
  // it would show twice).
  for (const flicinspect::Loss& loss : r.losses) {
    if (std::find(told.begin(), told.end(), loss.text) == told.end()) Say(path, loss.text);
  }
  return why.empty() ? 0 : 1;
}

const char Usage[] =
    "Usage: flicdump FILE\n"
    "  or:  flicdump --png=DIR FILE\n"
    "  or:  flicdump --export=OUT FILE\n"
    "  or:  flicdump --info [--frames | --json] FILE\n"
    "  or:  flicdump --check FILE\n"
    "  or:  flicdump --bench=N FILE\n";

void PrintHelp() {
  std::fputs(Usage, stdout);
  std::fputs(
      "Decodes an FLI/FLC file with the player's own reader and prints for every\n"
      "frame its number and the FNV-1a 64 hashes of its picture and of its palette,\n"
      "\"N PICTURE PALETTE\", then \"end N\"; or writes the frames as pictures or\n"
      "the animation as a GIF, an animated PNG or a video, describes the file, or\n"
      "tells whether the player plays it. FILE - is standard input.\n"
      "\n"
      "Options:\n"
      "  -p, --png=DIR    the listing, and every frame as DIR/frameNNNN.png: an\n"
      "                   indexed PNG picture whose palette shows each 6-bit VGA\n"
      "                   value v as the 8-bit level (v << 2) | (v >> 4)\n"
      "  -e, --export=OUT  the animation as the player shows it (its pacing, the\n"
      "                   first picture twice as long; the 4:3 screen, 320 x 200\n"
      "                   becoming 640 x 480) in the format OUT's name ends in:\n"
      "                   .gif, .apng or .png (every pixel exact; looping), .mp4\n"
      "                   (H.264) or .webm (VP9), these at 1280 x 960\n"
      "  -i, --info       the header, frame and chunk statistics, the player's\n"
      "                   verdict and warnings where this reader differs from other\n"
      "                   readers (warnings of one kind in one line)\n"
      "  -f, --frames     with --info: one line per frame with its chunks\n"
      "      --json       with --info: all of it as one JSON object, every frame and\n"
      "                   chunk with it, for scripts\n"
      "  -c, --check      whether the player accepts the file and plays all of it,\n"
      "                   and if not, why not: its length, magic, picture size, frame\n"
      "                   sizes, a first picture, every frame read and decoded\n"
      "                   completely\n"
      "  -b, --bench=N    decodes the whole file N times (1 to 1,000,000) and prints\n"
      "                   the speed, \"fps X\" last\n"
      "  -h, --help       this text\n"
      "      --version    the version\n"
      "\n"
      "Frames or chunks that the reader loses (a last frame cut short, padding\n"
      "inside a frame) are told on standard error, one line each; --check tells\n"
      "each once, in its verdict on standard output, or else on standard error.\n"
      "\n"
      "Exit status:\n"
      "  0  the file was read to its end as the player reads it (frames the reader\n"
      "     loses are told, but do not change the status); --check: the player plays\n"
      "     all of it\n"
      "  1  the file cannot be opened or read, is empty or is no FLI/FLC file; a\n"
      "     picture, OUT or standard output cannot be written; --check: the player\n"
      "     will not play all of it\n"
      "  2  a wrong command line\n"
      "  3  an internal error: the analysis differs from the player's reader\n"
      "\n"
      "Environment:\n"
      "  VGA_XMS=off      reads the file from disk, as the player does without an XMS\n"
      "                   driver (by default it is held in extended memory)\n",
      stdout);
}

constexpr int JsonOption = 0x101;  // --json, which has no short form

const cli::Program Program{"flicdump", Usage, PrintHelp, [](int status) { End(status); }};

[[noreturn]] void UsageError(const std::string& message) { cli::UsageError(Program, message); }

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  enum class Mode { List, Png, Info, Check, Bench, Export } mode = Mode::List;
  std::string pngDir, exported;
  flicexport::Format format = flicexport::Format::Gif;
  bool perFrame = false, asJson = false;
  unsigned long passes = 0;
  const auto setMode = [&](Mode m, const char* option) {
    if (mode != Mode::List && mode != m) {
      UsageError(std::string(option) +
                 ": only one of --png, --export, --info, --check and --bench");
    }
    mode = m;
  };
  static const option longOptions[] = {{"png", required_argument, nullptr, 'p'},
                                       {"export", required_argument, nullptr, 'e'},
                                       {"info", no_argument, nullptr, 'i'},
                                       {"frames", no_argument, nullptr, 'f'},
                                       {"json", no_argument, nullptr, JsonOption},
                                       {"check", no_argument, nullptr, 'c'},
                                       {"bench", required_argument, nullptr, 'b'},
                                       cli::HelpEntry,
                                       cli::VersionEntry,
                                       cli::EndEntry};
  for (int c; (c = cli::NextOption(Program, argc, argv, "p:e:ifcb:", longOptions)) != -1;) {
    switch (c) {
      case 'i':
        setMode(Mode::Info, "--info");
        break;
      case 'c':
        setMode(Mode::Check, "--check");
        break;
      case 'f':
        perFrame = true;
        break;
      case JsonOption:
        asJson = true;
        break;
      case 'p':
        setMode(Mode::Png, "--png");
        if (*optarg == '\0') UsageError("--png needs a folder");
        pngDir = optarg;
        break;
      case 'e':
        setMode(Mode::Export, "--export");
        exported = optarg;
        if (!flicexport::FormatOf(exported, &format)) {
          UsageError("--export takes a name ending in .gif, .apng, .png, .mp4 or .webm, not " +
                     exported);
        }
        break;
      case 'b': {
        setMode(Mode::Bench, "--bench");
        const std::string n = optarg;
        char* end = nullptr;
        passes = std::strtoul(n.c_str(), &end, 10);
        if (n.empty() || n[0] == '-' || *end != '\0' || passes == 0 || passes > 1000000) {
          UsageError("--bench takes a number of passes from 1 to 1,000,000, not " + n);
        }
        break;
      }
    }
  }
  if (optind == argc) UsageError("no FILE given");
  if (argc - optind > 1) UsageError("one FILE only, not also " + std::string(argv[optind + 1]));
  const std::string file = argv[optind];
  if (perFrame && mode != Mode::Info) UsageError("--frames goes with --info only");
  if (asJson && mode != Mode::Info) UsageError("--json goes with --info only");

  if (mode == Mode::Export) {
    // An output that cannot be written is refused before the work.
    if (lib::Error e = safe_write::CheckOutput(exported)) Fail(e.message);
  }
  Files().DetectXms();
  int status = 0;
  switch (mode) {
    case Mode::List:
      Dump(file, "");
      break;
    case Mode::Png:
      Dump(file, pngDir);
      break;
    case Mode::Info:
      PrintInfo(file, perFrame, asJson);
      break;
    case Mode::Check:
      status = Check(file);
      break;
    case Mode::Bench:
      Bench(static_cast<unsigned>(passes), file);
      break;
    case Mode::Export:
      Export(file, exported, format);
      break;
  }
  End(status);
}
