// flicmake: encodes a sequence of indexed pictures into an FLI or FLC file that the
// player's reader plays exactly, and pads it to the length the player accepts.
//
// Each frame is stored as the smallest chunk that turns the previous picture into it,
// with a palette chunk for the entries that changed (the encoder in flicenc/). The file
// is then decoded once more with the player's own decoders and compared with the input,
// frame by frame, before it is written. Run with --help for the options.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "flic/flic_animation.h"
#include "flicenc.h"
#include "flicinspect.h"
#include "flicpng.h"
#include "fnv1a.h"
#include "player/player.h"

namespace {

namespace fs = std::filesystem;
using flicenc::Bytes;
using flicinspect::Grouped;

// Bad input or a failed write ends with StatusFailed, a bad command line with StatusUsage, and a
// file that does not decode back to its input with StatusInternal.
constexpr int StatusFailed = 1;
constexpr int StatusUsage = 2;
constexpr int StatusInternal = 3;

// The largest speeds the player keeps without wrapping its 16-bit milliseconds.
constexpr uint32_t MaxFlcSpeed = 65535;  // milliseconds
// Ticks become milliseconds as N * 100 / 7 in whole numbers: 4587 gives 65,528, while 4588 would
// give 65,542 and no longer fit in 16 bits.
constexpr uint32_t MaxFliSpeed = 4587;   // ticks of 1/70 s: 65,528 ms

// This text is a printf format with one %s, which Parse fills with the expected length. A literal
// percent sign added here must be doubled.
const char Help[] =
    "usage: flicmake [OPTIONS] -o OUT INPUT...\n"
    "\n"
    "Encodes frames into an FLI or FLC file that the player plays exactly: every frame is\n"
    "stored as the smallest chunk that makes it from the previous one (black, line delta,\n"
    "word delta in FLC files, byte run or copy), with a palette chunk for the entries that\n"
    "changed, and every chunk holds exactly the bytes its decoder reads.\n"
    "\n"
    "INPUT is a PNG picture or a folder, whose *.png files are taken in the order of their\n"
    "names (numbers by value: 2.png before 10.png). Pictures must be indexed (palette)\n"
    "images, all of one size, at most 65,535 pixels; each brings its own palette, or\n"
    "--palette gives one for all (needed for greyscale pictures, whose grey levels are\n"
    "taken as indices). PNG palettes have 8 bits per component, the VGA shows 6: each\n"
    "component v is stored as v >> 2, which the VGA shows as the 8-bit level\n"
    "((v >> 2) << 2) | (v >> 6). A PNG written by flicdump --png gives back its exact values.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT   the file to write; folders on the way are made\n"
    "  --flc, --fli       the kind of file (default: FLI when OUT ends in .fli, else FLC)\n"
    "  --speed N          the delay between frames: milliseconds for FLC (0 to 65,535,\n"
    "                     default 70), ticks of 1/70 s for FLI (0 to 4,587, default 5)\n"
    "  --pad-to N         pad the file with zero bytes to N bytes; refused when the\n"
    "                     animation is longer. The player reads nothing after the last frame.\n"
    "                     Default for an OUT named gameres/vkr.lib: the length the player\n"
    "                     accepts (see below)\n"
    "  --no-pad           no padding, whatever OUT is\n"
    "  --raw WxH          the inputs are raw frames of W x H pixels (folders: their *.raw\n"
    "                     files): each file holds one or more frames back to back, each frame\n"
    "                     W x H palette indices (one byte per pixel, rows top to bottom)\n"
    "                     followed by 768 palette bytes (red, green, blue of entries 0 to\n"
    "                     255, 6-bit values 0 to 63); with --palette, the indices only\n"
    "  --palette FILE     one palette for every frame: a PNG's palette, or a raw file of\n"
    "                     768 bytes of 6-bit values\n"
    "  -v, --verbose      one line per frame: how it was stored and its size\n"
    "  -h, --help         this text\n"
    "\n"
    "The player plays gameres/vkr.lib only when it is exactly %s bytes long.\n"
    "Example: flicmake -o gameres/vkr.lib frames/ && flicdump --check gameres/vkr.lib\n";

// Callers rely on this never returning: they go on to use the value they just tested without
// another branch. std::exit does not unwind the stack, so destructors of local objects do not run.
[[noreturn]] void Die(int status, const std::string& message) {
  std::fprintf(stderr, "flicmake: %s\n", message.c_str());
  std::exit(status);
}

// An empty file gives an empty vector, not an error, so callers must judge the size themselves.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die(StatusFailed, path + ": cannot open");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) Die(StatusFailed, path + ": cannot read");
  return bytes;
}

uint32_t Number(const std::string& option, const std::string& text, uint32_t max) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // strtoull alone would skip leading blanks and accept a sign, turning "-1" into a huge value, so
  // the first character must be a digit. The test of *end refuses trailing text such as "70ms",
  // and errno catches values too large for the type.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' ||
      errno != 0 || v > max) {
    Die(StatusUsage, option + " takes a number from 0 to " + Grouped(max) + ", not '" + text + "'");
  }
  return static_cast<uint32_t>(v);
}

// Names in the order people number their frames: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  // i and j advance separately because equal numbers can have different lengths, as in "007" and
  // "7". For "2.png" and "10.png" the first runs are "2" and "10"; the shorter run is the smaller
  // number, so 2.png comes first.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Leading zeros are skipped, but the last digit of a run always stays, so "000" is compared
      // as "0" and not as an empty string.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // Without leading zeros, a longer run is a larger number and runs of equal length compare
      // correctly as text. Nothing is converted to an integer, so long digit runs cannot overflow.
      const std::string da = a.substr(si, ei - si), db = b.substr(sj, ej - sj);
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name has run out and all before it was equal; the one with less text left goes first, so
  // "a" precedes "a1".
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  // Names that differ only in leading zeros, such as "01.png" and "1.png", tie up to here. The
  // plain comparison separates them, so the sorted order does not depend on the order the folder
  // was listed in.
  return a < b;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The input files: files as given, folders as their files with the suffix, in order.
std::vector<std::string> InputFiles(const std::vector<std::string>& inputs,
                                    const std::string& suffix) {
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    std::error_code failed;
    // A path that does not exist also counts as "not a directory" here and is passed on as a file,
    // so the error is reported when it is opened.
    if (!fs::is_directory(input, failed)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> names;
    // If the folder cannot be opened, the iterator equals the end and the loop is skipped; the
    // reason stays in failed and is tested after the loop.
    for (const fs::directory_entry& e : fs::directory_iterator(input, failed)) {
      const std::string name = e.path().filename().string();
      // Only the name is lowered, so suffix must be given in lower case. The strict size test
      // leaves out a file named just ".png" and keeps the substr offset from wrapping.
      if (e.is_regular_file() && name.size() > suffix.size() &&
          Lower(name.substr(name.size() - suffix.size())) == suffix) {
        names.push_back(name);
      }
    }
    if (failed) Die(StatusFailed, input + ": " + failed.message());
    if (names.empty()) Die(StatusFailed, input + ": no *" + suffix + " files in this folder");
    // Sorting is done within each folder, so the order of the inputs on the command line is kept
    // between them.
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const std::string& name : names) files.push_back((fs::path(input) / name).string());
  }
  return files;
}

// PNG palettes hold 8-bit components; the file holds the 6 bits the VGA keeps.
Bytes SixBit(const std::vector<uint8_t>& palette8) {
  // palette8 must hold at least PaletteBytes bytes. The two low bits are lost: 255 becomes 63, and
  // 200 to 203 all become 50.
  Bytes out(flicenc::PaletteBytes);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(palette8[i] >> 2);
  return out;
}

Bytes ReadPalette(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  // The size alone decides the format: a file of exactly PaletteBytes bytes is taken as raw, any
  // other is read as a PNG.
  if (bytes.size() == flicenc::PaletteBytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Raw values are not scaled, so a palette with 8-bit components is refused here as soon as
      // one of them exceeds 63.
      if (bytes[i] > 63) {
        Die(StatusFailed, path + ": byte " + std::to_string(i) + " is " + std::to_string(bytes[i]) +
                              "; a raw palette holds 6-bit values 0 to 63");
      }
    }
    return bytes;
  }
  flicpng::Image image;
  std::string error;
  if (!flicpng::ReadIndexed(path, &image, &error)) {
    Die(StatusFailed, path + ": " + error + " (a palette is a PNG or 768 raw bytes)");
  }
  if (image.paletteEntries == 0) Die(StatusFailed, path + ": a greyscale image has no palette");
  return SixBit(image.palette);
}

// One picture on its way to the encoder, with one index byte per pixel. source names the file, and
// the frame within it if there are several, for messages only.
struct Frame {
  Bytes pixels;
  Bytes palette;  // 6-bit
  std::string source;
};

// Reads the frames of one input, handing each to take.
template <class Take>
void ReadFrames(const std::string& path, const std::optional<std::pair<uint16_t, uint16_t>>& raw,
                const std::optional<Bytes>& shared, Take take) {
  // A PNG input yields exactly one frame. A shared palette replaces the picture's own, which is
  // why a greyscale picture is accepted only with one.
  if (!raw) {
    flicpng::Image image;
    std::string error;
    if (!flicpng::ReadIndexed(path, &image, &error)) Die(StatusFailed, path + ": " + error);
    if (image.paletteEntries == 0 && !shared) {
      Die(StatusFailed, path + ": a greyscale picture has no palette: give one with --palette");
    }
    // Moving out the pixels leaves width and height untouched, so the order in which the arguments
    // are evaluated does not matter.
    take(Frame{std::move(image.pixels), shared ? *shared : SixBit(image.palette), path},
         image.width, image.height);
    return;
  }
  const std::vector<uint8_t> bytes = ReadFile(path);
  // For 320 x 200 this is 64,000 index bytes, and a frame takes 64,768 bytes with its own palette
  // or 64,000 with a shared one. Parse refuses a zero width or height, so the remainder below
  // never divides by zero.
  const size_t pixels = size_t{raw->first} * raw->second;
  const size_t frameBytes = pixels + (shared ? 0 : flicenc::PaletteBytes);
  // An empty file needs its own test, since 0 is a multiple of any frame size and would otherwise
  // pass as zero frames.
  if (bytes.empty() || bytes.size() % frameBytes != 0) {
    Die(StatusFailed, path + ": " + Grouped(bytes.size()) + " bytes, not a whole number of " +
                          Grouped(frameBytes) + "-byte frames of " + std::to_string(raw->first) +
                          " x " + std::to_string(raw->second) +
                          (shared ? " indices" : " indices and 768 palette bytes"));
  }
  const size_t count = bytes.size() / frameBytes;
  for (size_t n = 0; n < count; ++n) {
    const uint8_t* at = bytes.data() + n * frameBytes;
    // The palette follows directly after the pixels. Frame numbers in messages start at 1 and are
    // added only when the file holds more than one frame.
    Frame f{Bytes(at, at + pixels), shared ? *shared : Bytes(at + pixels, at + frameBytes),
            count == 1 ? path : path + " frame " + std::to_string(n + 1)};
    for (size_t i = 0; i < f.palette.size(); ++i) {
      if (f.palette[i] > 63) {
        Die(StatusFailed, f.source + ": palette byte " + std::to_string(i) + " is " +
                              std::to_string(f.palette[i]) +
                              "; raw palettes hold 6-bit values 0 to 63");
      }
    }
    take(std::move(f), raw->first, raw->second);
  }
}

// Whether path names the player's own file: .../gameres/vkr.lib, letter case aside.
bool IsPlayerFile(const std::string& path) {
  // Only the last two parts of the path are looked at, and it is not made absolute: a bare
  // "vkr.lib" does not match, even when run from inside gameres.
  const fs::path p(path);
  return Lower(p.filename().string()) == "vkr.lib" &&
         Lower(p.parent_path().filename().string()) == "gameres";
}

// Hashes stand in for the input frames in the final comparison, so main need not keep the pictures
// of a long sequence in memory.
std::string Hash(const Bytes& bytes) { return HashHex(Fnv1a64(bytes.data(), bytes.size())); }

// The optional members tell "not given" from a given value: --speed 0 is a real choice and must
// not turn into the default. For the two strings, empty means not given.
struct Options {
  std::string output;
  std::optional<flicenc::FileKind> kind;
  std::optional<uint32_t> speed;
  std::optional<uint32_t> padTo;
  bool noPad = false;
  std::optional<std::pair<uint16_t, uint16_t>> raw;
  std::string palette;
  bool verbose = false;
  std::vector<std::string> inputs;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: flicmake [OPTIONS] -o OUT INPUT...  (flicmake --help for more)\n");
  std::exit(StatusUsage);
}

// Options and inputs may be mixed in any order, and a repeated option overrides its earlier value.
// Limits that depend on several options are left to the end or to main.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advancing i consumes the value, so the loop does not read it again as an option or input.
    // The next argument is taken whatever it looks like, even if it starts with a dash.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die(StatusUsage, a + " needs a value");
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      std::printf(Help, Grouped(ExpectedAnimationLength).c_str());
      std::exit(0);
    } else if (a == "-o" || a == "--output") {
      o.output = value();
    } else if (a == "--flc" || a == "--fli") {
      o.kind = a == "--flc" ? flicenc::FileKind::Flc : flicenc::FileKind::Fli;
    } else if (a == "--speed") {
      // The real limit depends on the file kind, which a later option or the output name may
      // settle, so only the 32-bit range is checked here and main does the rest.
      o.speed = Number(a, value(), UINT32_MAX);
    } else if (a == "--pad-to") {
      o.padTo = Number(a, value(), UINT32_MAX);
      // This minimum also means an explicit 0 never reaches main, where 0 stands for no padding.
      if (*o.padTo < flicenc::FileHeaderBytes)
        Die(StatusUsage, "--pad-to is below the 128-byte header");
    } else if (a == "--no-pad") {
      o.noPad = true;
    } else if (a == "--raw") {
      const std::string size = value();
      const size_t x = size.find_first_of("xX");
      if (x == std::string::npos) Die(StatusUsage, "--raw takes a size WxH, not '" + size + "'");
      const uint32_t w = Number("--raw's width", size.substr(0, x), 65535);
      const uint32_t h = Number("--raw's height", size.substr(x + 1), 65535);
      // The product is limited as well as each side: 320 x 200 gives 64,000 and passes, while 320
      // x 240 gives 76,800 and is refused.
      if (w == 0 || h == 0 || uint64_t{w} * h > flicpng::MaxPixels) {
        Die(StatusUsage, "--raw " + size + ": the player holds pictures of 1 to 65,535 pixels");
      }
      o.raw = std::make_pair(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
    } else if (a == "--palette") {
      o.palette = value();
    } else if (a == "-v" || a == "--verbose") {
      o.verbose = true;
    } else if (a.size() > 1 && a[0] == '-') {
      Die(StatusUsage, "unknown option " + a + " (flicmake --help lists them)");
    } else {
      // A lone "-" also arrives here and is taken as a file name; it does not mean standard input.
      o.inputs.push_back(a);
    }
  }
  if (o.output.empty() || o.inputs.empty()) Usage();
  if (o.padTo && o.noPad) Die(StatusUsage, "--pad-to and --no-pad exclude each other");
  return o;
}

const char* KindName(flicenc::FileKind kind) {
  return kind == flicenc::FileKind::Fli ? "FLI" : "FLC";
}

}  // namespace

// The options, frames, length and decoded result are all checked before the output is opened, so a
// run refused by one of these checks leaves an existing file as it was.
int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const flicenc::FileKind kind = o.kind ? *o.kind
                                 : Lower(fs::path(o.output).extension().string()) == ".fli"
                                     ? flicenc::FileKind::Fli
                                     : flicenc::FileKind::Flc;
  const bool fli = kind == flicenc::FileKind::Fli;
  // The two defaults are nearly the same speed: 5 ticks come to 71 ms, against 70 ms for FLC.
  const uint32_t speed = o.speed ? *o.speed : fli ? 5 : 70;
  if (speed > (fli ? MaxFliSpeed : MaxFlcSpeed)) {
    Die(StatusUsage, "--speed " + std::to_string(speed) +
                         " is too slow: the player keeps at most " +
                         (fli ? "4,587 ticks (65,528 ms)" : "65,535 ms") + " per frame");
  }
  // This sets the default padding and also the two notes at the end; it does not change how frames
  // are encoded.
  const bool playerFile = IsPlayerFile(o.output);
  // The length to pad to; 0: none (no animation is that short).
  const uint32_t padTo = o.padTo ? *o.padTo : playerFile && !o.noPad ? ExpectedAnimationLength : 0;
  std::optional<Bytes> shared;
  if (!o.palette.empty()) shared = ReadPalette(o.palette);

  // Encode, keeping the hashes of what went in to compare with what comes out.
  std::optional<flicenc::Encoder> encoder;
  // Entry n - 1 holds the pixel hash and the palette hash of frame n, and sources runs parallel to
  // it. Both must grow together, since the check after encoding looks up both by frame number.
  std::vector<std::pair<std::string, std::string>> expected;
  std::vector<std::string> sources;
  // Indexed by the numeric value of flicenc::Picture, so the array must grow if that enum gains
  // values above 6.
  unsigned counts[7] = {};
  unsigned paletteChunks = 0;
  const std::string suffix = o.raw ? ".raw" : ".png";
  for (const std::string& path : InputFiles(o.inputs, suffix)) {
    ReadFrames(path, o.raw, shared, [&](Frame f, uint32_t width, uint32_t height) {
      if (!encoder) {
        // The encoder can only be made here because its size comes from the first frame; each
        // later frame, from whichever input, must match it.
        encoder.emplace(kind, static_cast<uint16_t>(width), static_cast<uint16_t>(height), speed);
        // Word deltas belong to FLC files only, so this must be set before the first AddFrame.
        if (fli) encoder->AllowWordDelta(false);
      } else if (width != encoder->Width() || height != encoder->Height()) {
        Die(StatusFailed, f.source + ": " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels, the first frame has " + std::to_string(encoder->Width()) +
                              " x " + std::to_string(encoder->Height()));
      }
      try {
        const flicenc::FrameInfo& info = encoder->AddFrame(f.pixels, f.palette);
        ++counts[static_cast<int>(info.picture)];
        paletteChunks += info.palette;
        if (o.verbose) {
          // The current frame is not in expected yet, hence the + 1; the error message below
          // counts the same way.
          std::printf("frame %zu (%s): %s%s, %s bytes\n", expected.size() + 1, f.source.c_str(),
                      info.picture == flicenc::Picture::None ? "palette only"
                                                             : flicenc::PictureName(info.picture),
                      info.palette && info.picture != flicenc::Picture::None ? " and palette" : "",
                      Grouped(info.frameBytes).c_str());
        }
      } catch (const std::exception& e) {
        // The encoder reports trouble by throwing; catching it here adds the frame number and
        // source, which the encoder is not given.
        Die(StatusFailed,
            "frame " + std::to_string(expected.size() + 1) + " (" + f.source + "): " + e.what());
      }
      // Recorded only after AddFrame has succeeded, so the entries stay in step with the frames in
      // the file.
      expected.emplace_back(Hash(f.pixels), Hash(f.palette));
      sources.push_back(f.source);
    });
  }
  if (!encoder) Die(StatusFailed, "no frames");

  // The length is kept before padding, for the limit below and for the summary's split into
  // animation and padding.
  Bytes file = encoder->Finish();
  const size_t animationBytes = file.size();
  if (padTo != 0) {
    // An animation of exactly padTo bytes is accepted, and the resize then adds nothing. A longer
    // one is refused, never cut.
    if (animationBytes > padTo) {
      Die(StatusFailed,
          "the animation takes " + Grouped(animationBytes) + " bytes, " +
              Grouped(animationBytes - padTo) + " more than " +
              (o.padTo ? "--pad-to " + Grouped(padTo)
                       : "the " + Grouped(padTo) + " bytes the player accepts in " + o.output +
                             " (use fewer, smaller or less changing frames)") +
              "; nothing was written");
    }
    // Padding comes before the decoding check so that the check sees the very bytes that will be
    // written, trailing zeros included.
    file.resize(padTo, 0);
  }

  // The file as the player's decoders read it must give back every frame.
  size_t checked = 0;
  const flicinspect::Report report =
      flicinspect::Analyse(file, [&](const flicinspect::FrameInfo& info, const FlicAnimation& a) {
        Bytes picture(a.PictureBytes());
        // The copy takes a 16-bit length, so this relies on pictures having at most 65,535 pixels.
        FarCopyToNear(picture.data(), a.frameBuffer, static_cast<uint16_t>(picture.size()));
        const Bytes palette(a.palette, a.palette + PaletteBytes);
        if (info.number > expected.size() || expected[info.number - 1].first != Hash(picture) ||
            expected[info.number - 1].second != Hash(palette)) {
          Die(StatusInternal, "internal error: frame " + std::to_string(info.number) + " (" +
                                  sources[info.number - 1] + ") decodes differently");
        }
        ++checked;
      });
  // The callback compares only frames that were decoded, so the count is needed to notice missing
  // ones. A warning counts as a failure too, even if every frame matched.
  if (checked != expected.size() || !report.warnings.empty()) {
    Die(StatusInternal, "internal error: the file does not decode as written" +
                            (report.warnings.empty() ? "" : ": " + report.warnings.front()));
  }

  const fs::path parent = fs::path(o.output).parent_path();
  std::error_code failed;
  // The error code is not tested here; if the folder is still missing, opening the file fails and
  // the test after the write reports it.
  if (!parent.empty()) fs::create_directories(parent, failed);
  std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // Buffered bytes may reach the disk only at close, so closing comes before the stream is tested;
  // a full disk would otherwise go unnoticed.
  out.close();
  if (!out) Die(StatusFailed, o.output + ": cannot write");

  // The same rounding down as for MaxFliSpeed: 5 ticks are 500 / 7, shown as 71 ms. The earlier
  // speed limit makes both casts lossless.
  const uint16_t ms = fli ? static_cast<uint16_t>(speed * 100u / 7u) : static_cast<uint16_t>(speed);
  std::printf("%s: %s %u x %u, %zu frame%s, %u ms per frame; %s bytes", o.output.c_str(),
              KindName(kind), encoder->Width(), encoder->Height(), expected.size(),
              expected.size() == 1 ? "" : "s", ms, Grouped(file.size()).c_str());
  if (file.size() != animationBytes) {
    std::printf(" (%s of animation, %s of padding)", Grouped(animationBytes).c_str(),
                Grouped(file.size() - animationBytes).c_str());
  }
  std::printf("\n  pictures:");
  // The labels rest on the enum's numbering: value 1 is printed as "none" and 2 to 6 by their
  // names. Slot 0 is not printed.
  for (int p = 1; p < 7; ++p) {
    if (counts[p] == 0) continue;
    std::printf(" %s %u,",
                p == 1 ? "none (palette only or unchanged)"
                       : flicenc::PictureName(static_cast<flicenc::Picture>(p)),
                counts[p]);
  }
  std::printf(" palette chunks %u\n", paletteChunks);
  // This happens with --no-pad or with a --pad-to of another length. It is only a note: the file
  // has been written and the exit status stays 0.
  if (playerFile && file.size() != ExpectedAnimationLength) {
    std::fprintf(stderr, "flicmake: note: the player plays %s only when it is %s bytes long\n",
                 o.output.c_str(), Grouped(ExpectedAnimationLength).c_str());
  }
  // The "rest black" ending appears if either side is smaller than the screen: a 320 x 100 picture
  // gets it, a 400 x 300 one does not.
  if (playerFile && (encoder->Width() != 320 || encoder->Height() != 200)) {
    std::fprintf(stderr,
                 "flicmake: note: the player's screen is 320 x 200; a %u x %u picture is shown "
                 "at its top left%s\n",
                 encoder->Width(), encoder->Height(),
                 encoder->Width() < 320 || encoder->Height() < 200 ? ", the rest black" : "");
  }
  return 0;
}
