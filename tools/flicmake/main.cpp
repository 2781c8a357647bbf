// flicmake: makes an FLI or FLC file that the player plays exactly from pictures or a
// video, and fits it into the player's length.
//
// Inputs are PNG pictures of any kind, raw frames, or a video or animated GIF (FFmpeg).
// Indexed pictures keep their indices; others are quantised to one palette of the VGA's
// 6-bit colours (palette.h). Each frame is stored as the smallest chunk that makes it from
// the previous one (flicenc/); when the file must fit a length, it is fitted with the least
// visible loss first (fit.h). The file is decoded again with the player's own decoders and
// compared with the pictures it must show before it is written. Run with --help.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common.h"
#include "files.h"
#include "fit.h"
#include "flic/flic_animation.h"
#include "lib/flicinspect/flicinspect.h"
#include "palette.h"
#include "parallel.h"
#include "picture.h"
#include "player/player.h"
#include "player/program.h"
#include "progress.h"
#include "resfile/file_table.h"
#include "scale.h"
#include "video.h"

#ifndef FLICMAKE_VERSION
#define FLICMAKE_VERSION "unknown"
#endif

namespace flicmake {
namespace {

namespace fs = std::filesystem;
using flicenc::FileKind;

// The largest speeds the player keeps without wrapping its 16-bit milliseconds.
constexpr uint32_t MaxFlcSpeed = 65535;  // milliseconds
constexpr uint32_t MaxFliSpeed = 4587;   // ticks of 1/70 s: 65,528 ms
constexpr int DefaultMaxThreshold = 24;

const char Usage[] = "usage: flicmake [OPTIONS] -o OUT INPUT...\n";

const char Help[] =
    "\n"
    "Makes an FLI or FLC file that the player plays exactly, from pictures or a video.\n"
    "\n"
    "INPUT is a PNG picture, a folder (its *.png files, in the order of their names, numbers\n"
    "by value: 2.png before 10.png), or one video or animated GIF (any file FFmpeg reads).\n"
    "Pictures of any PNG colour type are taken, all of one size. Indexed (palette) pictures\n"
    "keep their indices and colours exactly; when their palettes differ but all their colours\n"
    "fit in 256 entries, they are mapped onto one palette without loss. Other pictures and\n"
    "videos are quantised to one palette of at most 256 of the VGA's colours (6 bits a\n"
    "component; a PNG's 8-bit component v is stored as v >> 2, and shown as\n"
    "((v >> 2) << 2) | (v >> 6)). Transparent pixels are flattened onto the background.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT     the file to write ('-': standard output); folders on the way are\n"
    "                       made. It is written under a temporary name beside OUT and renamed\n"
    "                       once complete and checked, so OUT is never left half-written\n"
    "  --flc, --fli         the kind of file (default: FLI when OUT ends in .fli, else FLC)\n"
    "  --speed N            the delay between frames: milliseconds for FLC (0 to 65,535,\n"
    "                       default 70, or what the video's rate needs), ticks of 1/70 s for\n"
    "                       FLI (0 to 4,587, default 5)\n"
    "  --fps N              frames a second: of a video, the frames taken (default: its own\n"
    "                       rate); of pictures, the speed\n"
    "  --start SECONDS      of a video, where to begin (default 0)\n"
    "  --duration SECONDS   of a video, how much to take (default: all)\n"
    "  --scale fit|fill|none  pictures and videos larger than the screen's 320 x 200: fit\n"
    "                       (default) shows all of the picture, with bars around it; fill\n"
    "                       fills the screen and crops; none keeps the size. A video keeps\n"
    "                       its display aspect on the 4:3 screen; a picture keeps the\n"
    "                       proportion of its pixels (640 x 400 becomes 320 x 200)\n"
    "  --background RRGGBB  the colour under transparent pixels and of the bars (default\n"
    "                       000000, black)\n"
    "  --dither none|ordered|diffusion  how quantised pictures mix colours (default\n"
    "                       ordered: a fixed pattern, so that pixels that do not change keep\n"
    "                       their index and the deltas stay small; diffusion is finer in a\n"
    "                       still picture, but its pattern moves from frame to frame)\n"
    "  --palette-per-scene  quantise every scene (after a cut) to a palette of its own\n"
    "                       instead of one for the whole animation\n"
    "  --keep-palettes      indexed pictures keep each its own indices and palette, as\n"
    "                       given (default: mapped onto one palette when that is smaller)\n"
    "  --palette FILE       one palette for every frame: a PNG's palette, or a raw file of\n"
    "                       768 bytes of 6-bit values; greyscale pictures are then taken as\n"
    "                       indices, and RGB ones are mapped onto it\n"
    "  --raw WxH            the inputs are raw frames of W x H pixels (folders: their *.raw\n"
    "                       files): each file holds one or more frames back to back, each\n"
    "                       W x H palette indices (one byte a pixel, rows top to bottom)\n"
    "                       followed by 768 palette bytes (6-bit values 0 to 63); with\n"
    "                       --palette, the indices only\n"
    "  --fit N              make the animation fit in N bytes and pad it to N; the default\n"
    "                       for an OUT named gameres/vkr.lib, with N the player's length\n"
    "  --no-fit             refuse an animation that does not fit, as it is, instead\n"
    "  --max-threshold N    the largest colour distance (8-bit units, 0 to 255) of changes\n"
    "                       left out of the deltas before frames are dropped (default "
    "24)\n"
    "  --pad-to N           pad with zero bytes to N bytes; refused when the animation is\n"
    "                       longer. The player reads nothing after the last frame\n"
    "  --no-pad             no padding (and no fitting), whatever OUT is\n"
    "  -j, --jobs N         threads to use (default: every core this process may use)\n"
    "  -q, --quiet          no progress line and no summary; only errors\n"
    "  -v, --verbose        one line a frame: how it was stored and its size\n"
    "  -h, --help           this text\n"
    "  --version            the program's version\n"
    "\n"
    "Fitting: an animation longer than its length is made to fit with the least visible loss\n"
    "first: lossless; then changes smaller than a colour distance left out of the deltas\n"
    "(temporal noise; the smallest distance that fits is searched for); then frames dropped\n"
    "evenly, each shown longer, so that the animation lasts as long. flicmake says what it\n"
    "did, and how close the result is to the input (PSNR, and SSIM of the brightness).\n"
    "\n"
    "The player plays gameres/vkr.lib only when it is exactly %s bytes long.\n"
    "Example: flicmake -o gameres/vkr.lib clip.mp4 && flicdump --check gameres/vkr.lib\n";

struct Options {
  std::string output;
  std::optional<FileKind> kind;
  std::optional<uint32_t> speed;
  double fps = 0;
  double start = 0;
  double duration = 0;
  ScaleMode scale = ScaleMode::Fit;
  uint8_t background[3] = {0, 0, 0};
  Dither dither = Dither::Ordered;
  bool perScene = false;
  bool keepPalettes = false;
  std::string palette;
  std::optional<std::pair<uint16_t, uint16_t>> raw;
  std::optional<uint32_t> fit;
  bool noFit = false;
  int maxThreshold = DefaultMaxThreshold;
  std::optional<uint32_t> padTo;
  bool noPad = false;
  unsigned jobs = 0;
  bool quiet = false;
  bool verbose = false;
  std::vector<std::string> inputs;
};

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "flicmake: %s\n%s(flicmake --help lists the options)\n", message.c_str(),
               Usage);
  std::exit(StatusUsage);
}

uint32_t Number(const std::string& option, const std::string& text, uint32_t max,
                const char* unit) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' ||
      errno != 0 || v > max) {
    Die(StatusUsage, option + " takes a number of " + unit + " from 0 to " + Grouped(max) +
                         ", not '" + text + "'");
  }
  return static_cast<uint32_t>(v);
}

double Decimal(const std::string& option, const std::string& text, const char* unit) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !(v >= 0) || !std::isfinite(v)) {
    Die(StatusUsage, option + " takes a number of " + unit + " of 0 or more, not '" + text + "'");
  }
  return v;
}

Options Parse(int argc, char** argv) {
  Options o;
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(a + " needs a value");
      return argv[++i];
    };
    if (endOfOptions || a == "-" || a.empty() || a[0] != '-') {
      o.inputs.push_back(a);
    } else if (a == "--") {
      endOfOptions = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("%s", Usage);
      std::printf(Help, Grouped(ExpectedAnimationLength).c_str());
      std::exit(0);
    } else if (a == "--version") {
      std::printf("flicmake %s\n", VGAPLAYER_VERSION);
      std::exit(0);
    } else if (a == "-o" || a == "--output") {
      o.output = value();
    } else if (a == "--flc" || a == "--fli") {
      o.kind = a == "--flc" ? FileKind::Flc : FileKind::Fli;
    } else if (a == "--speed") {
      o.speed = Number(a, value(), UINT32_MAX, "milliseconds (FLC) or ticks (FLI)");
    } else if (a == "--fps") {
      o.fps = Decimal(a, value(), "frames a second");
      if (o.fps <= 0 || o.fps > 100) Die(StatusUsage, "--fps takes 0.01 to 100 frames a second");
    } else if (a == "--start") {
      o.start = Decimal(a, value(), "seconds");
    } else if (a == "--duration") {
      o.duration = Decimal(a, value(), "seconds");
      if (o.duration == 0) Die(StatusUsage, "--duration takes more than 0 seconds");
    } else if (a == "--scale") {
      const std::string v = value();
      if (v == "fit")
        o.scale = ScaleMode::Fit;
      else if (v == "fill")
        o.scale = ScaleMode::Fill;
      else if (v == "none")
        o.scale = ScaleMode::None;
      else
        Die(StatusUsage, "--scale takes fit, fill or none, not '" + v + "'");
    } else if (a == "--background") {
      std::string v = value();
      if (!v.empty() && v[0] == '#') v = v.substr(1);
      if (v.size() != 6 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        Die(StatusUsage, "--background takes a colour RRGGBB in hex, not '" + v + "'");
      }
      for (int c = 0; c < 3; ++c) {
        o.background[c] = static_cast<uint8_t>(std::stoul(v.substr(2 * c, 2), nullptr, 16));
      }
    } else if (a == "--dither") {
      const std::string v = value();
      if (v == "none")
        o.dither = Dither::None;
      else if (v == "ordered")
        o.dither = Dither::Ordered;
      else if (v == "diffusion")
        o.dither = Dither::Diffusion;
      else
        Die(StatusUsage, "--dither takes none, ordered or diffusion, not '" + v + "'");
    } else if (a == "--palette-per-scene") {
      o.perScene = true;
    } else if (a == "--keep-palettes") {
      o.keepPalettes = true;
    } else if (a == "--palette") {
      o.palette = value();
    } else if (a == "--raw") {
      const std::string size = value();
      const size_t x = size.find_first_of("xX");
      if (x == std::string::npos) Die(StatusUsage, "--raw takes a size WxH, not '" + size + "'");
      const uint32_t w = Number("--raw's width", size.substr(0, x), 65535, "pixels");
      const uint32_t h = Number("--raw's height", size.substr(x + 1), 65535, "pixels");
      if (w == 0 || h == 0 || uint64_t{w} * h > flicenc::MaxPictureBytes) {
        Die(StatusUsage, "--raw " + size + ": the player holds pictures of 1 to 65,535 pixels");
      }
      o.raw = std::make_pair(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
    } else if (a == "--fit") {
      o.fit = Number(a, value(), UINT32_MAX, "bytes");
      if (*o.fit < FlicHeaderSize) Die(StatusUsage, "--fit is below the 128-byte header");
    } else if (a == "--no-fit") {
      o.noFit = true;
    } else if (a == "--max-threshold") {
      o.maxThreshold = static_cast<int>(Number(a, value(), 255, "colour distance units"));
    } else if (a == "--pad-to") {
      o.padTo = Number(a, value(), UINT32_MAX, "bytes");
      if (*o.padTo < FlicHeaderSize) {
        Die(StatusUsage, "--pad-to is below the 128-byte header");
      }
    } else if (a == "--no-pad") {
      o.noPad = true;
    } else if (a == "-j" || a == "--jobs") {
      o.jobs = Number(a, value(), 1024, "threads");
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      o.verbose = true;
    } else {
      UsageError("unknown option " + a);
    }
  }
  if (o.output.empty() || o.inputs.empty()) {
    std::fprintf(stderr, "%s(flicmake --help lists the options)\n", Usage);
    std::exit(StatusUsage);
  }
  if (o.padTo && o.noPad) Die(StatusUsage, "--pad-to and --no-pad exclude each other");
  if (o.fit && (o.noFit || o.noPad || o.padTo)) {
    Die(StatusUsage, "--fit excludes --no-fit, --no-pad and --pad-to");
  }
  return o;
}

// Whether path names the player's own file: .../gameres/vkr.lib, letter case aside.
bool IsPlayerFile(const std::string& path) {
  const fs::path p(path);
  return Lower(p.filename().string()) == "vkr.lib" &&
         Lower(p.parent_path().filename().string()) == "gameres";
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

std::string Decibels(double v) {
  if (std::isinf(v)) return "exact";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dB", v);
  return text;
}

// A palette given with --palette: 6-bit values, and how many entries it has.
struct SharedPalette {
  Bytes colours;  // 768 components 0-63
  unsigned entries = 256;
  std::string path;
};

SharedPalette ReadSharedPalette(const std::string& path) {
  const Bytes bytes = ReadWholeFile(path);
  SharedPalette p;
  p.path = path;
  if (bytes.size() == flicenc::PaletteBytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] > 63) {
        Die(StatusFailed, path + ": byte " + std::to_string(i) + " is " + std::to_string(bytes[i]) +
                              "; a raw palette holds 6-bit values 0 to 63");
      }
    }
    p.colours = bytes;
    return p;
  }
  if (!IsPng(bytes)) {
    Die(StatusFailed, path + ": not a PNG picture, nor a raw palette of 768 bytes (" +
                          Grouped(bytes.size()) + " bytes)");
  }
  Picture picture;
  std::string error;
  PictureOptions options;
  options.greyAsIndices = true;
  if (!ReadPicture(path, options, &picture, &error)) Die(StatusFailed, path + ": " + error);
  if (picture.paletteEntries == 0) {
    Die(StatusFailed, path + ": a picture without a palette (not an indexed PNG)");
  }
  p.colours.resize(768);
  for (size_t i = 0; i < 768; ++i) p.colours[i] = static_cast<uint8_t>(picture.palette[i] >> 2);
  p.entries = std::min(256u, picture.paletteEntries);
  return p;
}

// The first index in pixels without a colour among the palette's entries; -1: none.
int FirstWithoutColour(const Bytes& pixels, unsigned entries) {
  if (entries >= 256) return -1;
  int first = -1;
  for (uint8_t v : pixels) {
    if (v >= entries && (first < 0 || v < first)) first = v;
  }
  return first;
}

// What was read: indexed frames, or RGB ones.
struct Input {
  uint16_t width = 0, height = 0;
  bool indexed = true;
  IndexedFrames frames;    // when indexed
  std::vector<Bytes> rgb;  // when not
  std::vector<std::string> names;
  std::string description;  // of a video, or of the pictures' kinds
  Geometry geometry;
  double fps = 0;  // of a video
  bool video = false;
};

void ReadRaw(const std::string& path, const Options& o, const SharedPalette* shared, Input& in) {
  const Bytes bytes = ReadWholeFile(path);
  const size_t pixels = size_t{o.raw->first} * o.raw->second;
  const size_t frameBytes = pixels + (shared ? 0 : flicenc::PaletteBytes);
  if (bytes.size() % frameBytes != 0) {
    Die(StatusFailed, path + ": " + Grouped(bytes.size()) + " bytes, not a whole number of " +
                          Grouped(frameBytes) + "-byte frames of " + std::to_string(o.raw->first) +
                          " x " + std::to_string(o.raw->second) +
                          (shared ? " indices" : " indices and 768 palette bytes"));
  }
  const size_t count = bytes.size() / frameBytes;
  for (size_t n = 0; n < count; ++n) {
    const uint8_t* at = bytes.data() + n * frameBytes;
    const std::string name = count == 1 ? path : path + " frame " + std::to_string(n + 1);
    Bytes indices(at, at + pixels);
    const Bytes* palette;
    if (shared) {
      const int missing = FirstWithoutColour(indices, shared->entries);
      if (missing >= 0) {
        Die(StatusFailed, name + ": index " + std::to_string(missing) + " has no colour in " +
                              shared->path + " (" + Count(shared->entries, "entry", "entries") +
                              ")");
      }
      palette =
          in.frames.palettes.empty() ? in.frames.Keep(shared->colours) : in.frames.palettes[0];
    } else {
      Bytes colours(at + pixels, at + frameBytes);
      for (size_t i = 0; i < colours.size(); ++i) {
        if (colours[i] > 63) {
          Die(StatusFailed, name + ": palette byte " + std::to_string(i) + " is " +
                                std::to_string(colours[i]) +
                                "; raw palettes hold 6-bit values 0 to 63");
        }
      }
      palette = in.frames.Keep(std::move(colours));
    }
    in.frames.pixels.push_back(std::move(indices));
    in.frames.palettes.push_back(palette);
    in.names.push_back(name);
  }
  in.width = o.raw->first;
  in.height = o.raw->second;
}

// Pictures: indexed ones kept as such until one needs RGB (an RGB picture among them, or
// scaling); then all are RGB.
void ReadPictures(const std::vector<std::string>& files, const Options& o,
                  const SharedPalette* shared, Input& in) {
  PictureOptions options;
  std::copy(o.background, o.background + 3, options.background);
  options.greyAsIndices = shared != nullptr;
  std::vector<Bytes> palettes8;  // of the indexed frames, for turning them into RGB
  std::unique_ptr<Scaler> scaler;
  unsigned kinds[2] = {0, 0};  // indexed, RGB
  Progress progress("reading pictures", files.size());
  auto toRgb = [&](const Bytes& pixels, const Bytes& palette8) {
    Bytes rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
      for (int c = 0; c < 3; ++c) rgb[3 * i + c] = palette8[3 * pixels[i] + c];
    }
    return rgb;
  };
  auto makeRgb = [&]() {  // the indexed frames so far as RGB
    if (!in.indexed) return;
    in.indexed = false;
    for (size_t f = 0; f < in.frames.size(); ++f) {
      in.rgb.push_back(scaler->Apply(toRgb(in.frames.pixels[f], palettes8[f]).data(),
                                     static_cast<int>(in.geometry.sourceWidth * 3)));
    }
    in.frames = IndexedFrames();
  };
  for (const std::string& path : files) {
    ReadStart(path, 8);  // a missing, unreadable or empty file, or a folder
    Picture p;
    std::string error;
    if (!ReadPicture(path, options, &p, &error)) Die(StatusFailed, path + ": " + error);
    if (scaler == nullptr) {
      in.geometry = PlanGeometry(p.width, p.height, 0, o.scale);
      if (!in.geometry.scaled && uint64_t{p.width} * p.height > flicenc::MaxPictureBytes) {
        Die(StatusFailed, path + ": a picture of " + Grouped(p.width) + " x " + Grouped(p.height) +
                              " pixels: the player holds at most 65,535 (use --scale fit)");
      }
      scaler = std::make_unique<Scaler>(in.geometry, o.background);
      in.width = static_cast<uint16_t>(in.geometry.width);
      in.height = static_cast<uint16_t>(in.geometry.height);
      if (in.geometry.scaled) in.indexed = false;
    } else if (p.width != in.geometry.sourceWidth || p.height != in.geometry.sourceHeight) {
      Die(StatusFailed, path + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                            " pixels, the first frame has " +
                            std::to_string(in.geometry.sourceWidth) + " x " +
                            std::to_string(in.geometry.sourceHeight));
    }
    ++kinds[p.indexed ? 0 : 1];
    if (p.indexed) {
      const unsigned entries = shared ? shared->entries : p.paletteEntries;
      const int missing = FirstWithoutColour(p.pixels, entries);
      if (missing >= 0) {
        Die(StatusFailed, path + ": index " + std::to_string(missing) + " has no colour in " +
                              (shared ? shared->path : std::string("its palette")) + " (" +
                              Count(entries, "entry", "entries") + ")");
      }
      Bytes palette8 = p.palette;
      if (shared) {
        for (size_t i = 0; i < 768; ++i) palette8[i] = Shown(shared->colours[i]);
      }
      if (in.indexed) {
        Bytes six(768);
        for (size_t i = 0; i < 768; ++i) six[i] = static_cast<uint8_t>(palette8[i] >> 2);
        if (shared) six = shared->colours;
        const bool same = !in.frames.palettes.empty() && *in.frames.palettes.back() == six;
        in.frames.palettes.push_back(same ? in.frames.palettes.back() : in.frames.Keep(six));
        in.frames.pixels.push_back(std::move(p.pixels));
        palettes8.push_back(std::move(palette8));
      } else {
        in.rgb.push_back(
            scaler->Apply(toRgb(p.pixels, palette8).data(), static_cast<int>(p.width * 3)));
      }
    } else {
      makeRgb();
      in.rgb.push_back(scaler->Apply(p.rgb.data(), static_cast<int>(p.width * 3)));
    }
    in.names.push_back(path);
    progress.Step();
  }
  if (!in.indexed) makeRgb();
  in.frames.width = in.width;
  in.frames.height = in.height;
  std::string d;
  if (kinds[0] > 0) d += Count(kinds[0], "indexed picture", "indexed pictures");
  if (kinds[1] > 0)
    d += (d.empty() ? "" : ", ") +
         Count(kinds[1], "RGB or greyscale picture", "RGB or greyscale pictures");
  in.description = d;
}

Input ReadInputs(const Options& o, const SharedPalette* shared) {
  Input in;
  const std::vector<std::string> files = InputFiles(o.inputs, o.raw ? ".raw" : ".png");
  std::error_code failed;
  const bool oneFile = o.inputs.size() == 1 && !fs::is_directory(o.inputs[0], failed);
  if (!o.raw && oneFile && !EndsWith(files[0], ".png") && !IsPng(ReadStart(files[0], 8))) {
    VideoOptions v;
    v.fps = o.fps;
    v.start = o.start;
    v.duration = o.duration;
    v.scale = o.scale;
    std::copy(o.background, o.background + 3, v.background);
    Video video;
    std::string error;
    if (!ReadVideo(files[0], v, &video, &error)) Die(StatusFailed, files[0] + ": " + error);
    if (uint64_t{video.geometry.width} * video.geometry.height > flicenc::MaxPictureBytes) {
      Die(StatusFailed, files[0] + ": frames of " + Grouped(video.geometry.width) + " x " +
                            Grouped(video.geometry.height) +
                            " pixels: the player holds at most 65,535 (use --scale fit)");
    }
    in.video = true;
    in.indexed = false;
    in.geometry = video.geometry;
    in.width = static_cast<uint16_t>(video.geometry.width);
    in.height = static_cast<uint16_t>(video.geometry.height);
    in.fps = video.fps;
    in.description = video.description;
    in.rgb = std::move(video.rgb);
    for (size_t f = 0; f < in.rgb.size(); ++f) {
      in.names.push_back(files[0] + " frame " + std::to_string(f + 1));
    }
    return in;
  }
  if (o.start > 0 || o.duration > 0) Die(StatusUsage, "--start and --duration are for a video");
  for (const std::string& path : files) {
    if (!o.raw && !EndsWith(path, ".png") && !IsPng(ReadStart(path, 8))) {
      Die(StatusFailed, path + ": not a PNG file (a video must be the only input)");
    }
  }
  if (o.raw) {
    for (const std::string& path : files) ReadRaw(path, o, shared, in);
    in.frames.width = in.width;
    in.frames.height = in.height;
    in.description = Count(in.names.size(), "raw frame", "raw frames");
  } else {
    ReadPictures(files, o, shared, in);
  }
  if (in.names.size() > 0xFFFF) Die(StatusFailed, "more than 65,535 frames");
  return in;
}

const char* KindName(FileKind kind) { return kind == FileKind::Fli ? "FLI" : "FLC"; }

}  // namespace

int Main(int argc, char** argv) {
  const auto began = std::chrono::steady_clock::now();
  const Options o = Parse(argc, argv);
  Progress::Enable(o.quiet);
  SetThreads(o.jobs);
  std::FILE* const report = o.output == "-" ? stderr : stdout;
  const FileKind kind = o.kind                                                     ? *o.kind
                        : Lower(fs::path(o.output).extension().string()) == ".fli" ? FileKind::Fli
                                                                                   : FileKind::Flc;
  const bool fli = kind == FileKind::Fli;
  const bool playerFile = IsPlayerFile(o.output);

  std::optional<SharedPalette> shared;
  if (!o.palette.empty()) shared = ReadSharedPalette(o.palette);
  // The time each phase took, for --verbose.
  std::vector<std::pair<const char*, double>> phases;
  auto lap = [&, last = began](const char* phase) mutable {
    const auto now = std::chrono::steady_clock::now();
    phases.emplace_back(phase, std::chrono::duration<double>(now - last).count());
    last = now;
  };
  Input in = ReadInputs(o, shared ? &*shared : nullptr);
  lap("reading");
  if (in.names.empty()) Die(StatusFailed, "no frames");

  uint32_t speed = o.speed ? *o.speed : fli ? 5 : 70;
  if (!o.speed && (in.video || o.fps > 0)) {
    const double fps = in.video ? in.fps : o.fps;
    speed = SpeedFor(kind, std::max(1u, static_cast<unsigned>(100 / fps + 0.5)));
  }
  if (speed > (fli ? MaxFliSpeed : MaxFlcSpeed)) {
    Die(StatusUsage, "--speed " + std::to_string(speed) +
                         " is too slow: the player keeps at most " +
                         (fli ? "4,587 ticks (65,528 ms)" : "65,535 ms") + " per frame");
  }

  // The length to fit in and the length to pad to (0: none).
  const bool fitting = o.fit || (playerFile && !o.noFit && !o.noPad && !o.padTo);
  const size_t budget = o.fit ? *o.fit : fitting ? ExpectedAnimationLength : 0;
  const uint32_t padTo = o.fit                    ? *o.fit
                         : o.padTo                ? *o.padTo
                         : playerFile && !o.noPad ? ExpectedAnimationLength
                                                  : 0;

  // The frames to show, as indices and palettes.
  EncodeSettings settings;
  settings.kind = kind;
  const Plan full = FullPlan(in.names.size(), kind, speed);
  IndexedFrames target;
  std::string colours;
  Encoded lossless;
  if (in.indexed) {
    IndexedFrames one;
    const bool single =
        !o.keepPalettes && in.frames.paletteStore.size() > 1 && OnePalette(in.frames, &one);
    Encoded encodings[2];
    {
      Progress progress("encoding", in.names.size() * (single ? 2 : 1));
      for (size_t k = 0; k < (single ? 2u : 1u); ++k) {
        encodings[k] = Encode(k == 0 ? in.frames : one, full, settings, true, in.names);
        progress.Step(in.names.size());
      }
    }
    const bool remapped = single && encodings[1].file.size() < encodings[0].file.size();
    if (remapped) {
      target = std::move(one);
      lossless = std::move(encodings[1]);
      colours = "the frames' " + Grouped(in.frames.paletteStore.size()) +
                " palettes mapped onto one without loss";
    } else {
      lossless = std::move(encodings[0]);
      colours = in.frames.paletteStore.size() == 1
                    ? "one palette"
                    : "each frame's own palette (" + Grouped(in.frames.paletteStore.size()) + ")";
    }
    if (!remapped) target = std::move(in.frames);
  } else {
    QuantiseOptions q;
    q.dither = o.dither;
    q.perScene = o.perScene;
    if (shared) {
      q.fixed = &shared->colours;
      q.fixedEntries = shared->entries;
    }
    Quantised made = Quantise(in.rgb, in.width, in.height, q);
    lap("quantising");
    target = std::move(made.frames);
    if (shared) {
      colours = "mapped onto " + shared->path + ", " + DitherName(o.dither);
    } else if (made.scenes > 1) {
      colours = Grouped(made.scenes) + " palettes, one a scene, " + DitherName(o.dither);
    } else {
      colours = "one palette of " + Grouped(made.colours) + " colours, " + DitherName(o.dither);
    }
    Progress progress("encoding", in.names.size());
    lossless = Encode(target, full, settings, true, in.names);
  }
  lap("encoding");

  FitResult fit;
  if (fitting) {
    fit = Fit(target, full, std::move(lossless), settings, budget, o.maxThreshold, in.names);
    lap("fitting");
    if (!fit.fits) {
      Die(StatusFailed, "the animation takes " + Grouped(fit.encoded.file.size()) +
                            " bytes even as one frame at threshold " +
                            std::to_string(o.maxThreshold) + ", more than " + Grouped(budget) +
                            "; nothing was written");
    }
  } else {
    fit.plan = full;
    fit.lossless = lossless.file.size();
    fit.encoded = std::move(lossless);
  }
  const Encoded& encoded = fit.encoded;
  Bytes file = encoded.file;
  const size_t animationBytes = file.size();
  if (padTo != 0) {
    if (animationBytes > padTo) {
      Die(StatusFailed,
          "the animation takes " + Grouped(animationBytes) + " bytes, " +
              Grouped(animationBytes - padTo) + " more than " +
              (o.padTo ? "--pad-to " + Grouped(padTo)
                       : "the " + Grouped(padTo) + " bytes the player accepts in " + o.output +
                             " (use fewer, smaller or less changing frames, or leave out "
                             "--no-fit)") +
              "; nothing was written");
    }
    file.resize(padTo, 0);
  }

  // The file as the player's decoders read it must show every frame as planned.
  {
    Progress progress("checking", fit.plan.frames.size());
    size_t checked = 0;
    const flicinspect::Report check =
        flicinspect::Analyse(file, [&](const flicinspect::FrameInfo& info, const FlicAnimation& a) {
          Bytes picture(a.PictureBytes());
          FarCopyToNear(picture.data(), a.frameBuffer, static_cast<uint16_t>(picture.size()));
          const Bytes palette(a.palette, a.palette + PaletteBytes);
          const size_t j = info.number - 1;
          if (j >= encoded.shown.size() || picture != encoded.shown[j] ||
              palette != *encoded.palettes[j]) {
            Die(StatusInternal,
                "internal error: frame " + std::to_string(info.number) + " (" +
                    in.names[fit.plan.frames[std::min(j, fit.plan.frames.size() - 1)]] +
                    ") decodes differently");
          }
          ++checked;
          progress.Step();
        });
    if (checked != encoded.shown.size() || !check.warnings.empty()) {
      Die(StatusInternal,
          "internal error: the file does not decode as written" +
              (check.warnings.empty() ? ""
                                      : ": " + flicinspect::Text(check, check.warnings.front())));
    }
  }

  lap("checking");
  // How close the frames shown are to the input, when they are not the input itself.
  std::optional<Quality> quality;
  if (!o.quiet && (!in.indexed || fit.fitted)) {
    const Input& source = in;
    const IndexedFrames& indexedSource = target;  // indexed input: shown as the input shows
    quality = Measure(in.names.size(), full.period, fit.plan, encoded, in.width, in.height,
                      [&](size_t i, Bytes& rgb) {
                        if (!source.indexed) {
                          rgb = source.rgb[i];
                          return;
                        }
                        const Bytes& pixels = indexedSource.pixels[i];
                        const Bytes& palette = indexedSource.Palette(i);
                        for (size_t p = 0; p < pixels.size(); ++p) {
                          for (int c = 0; c < 3; ++c)
                            rgb[3 * p + c] = Shown(palette[3 * pixels[p] + c]);
                        }
                      });
  }

  if (quality) lap("measuring");
  WriteOutput(o.output, file);
  lap("writing");

  if (o.verbose) {
    for (size_t j = 0; j < encoded.info.size(); ++j) {
      const flicenc::FrameInfo& info = encoded.info[j];
      std::fprintf(report, "frame %zu (%s): %s%s, %s bytes\n", j + 1,
                   in.names[fit.plan.frames[j]].c_str(),
                   info.picture == flicenc::Picture::None ? "palette only"
                                                          : flicenc::PictureName(info.picture),
                   info.palette && info.picture != flicenc::Picture::None ? " and palette" : "",
                   Grouped(info.frameBytes).c_str());
    }
  }
  if (o.quiet) return 0;
  unsigned counts[7] = {};
  unsigned paletteChunks = 0;
  for (const flicenc::FrameInfo& info : encoded.info) {
    ++counts[static_cast<int>(info.picture)];
    paletteChunks += info.palette;
  }
  const unsigned ms = (fit.plan.period) * 10;
  std::fprintf(report,
               "%s: %s %u x %u, %s, %u ms per frame as the player shows them (speed %u); %s bytes",
               o.output.c_str(), KindName(kind), in.width, in.height,
               Count(fit.plan.frames.size(), "frame", "frames").c_str(), ms, fit.plan.speed,
               Grouped(file.size()).c_str());
  if (file.size() != animationBytes) {
    std::fprintf(report, " (%s of animation, %s of padding)", Grouped(animationBytes).c_str(),
                 Grouped(file.size() - animationBytes).c_str());
  }
  std::fprintf(report, "\n  pictures:");
  for (int p = 1; p < 7; ++p) {
    if (counts[p] == 0) continue;
    std::fprintf(report, " %s %u,",
                 p == 1 ? "none (palette only or unchanged)"
                        : flicenc::PictureName(static_cast<flicenc::Picture>(p)),
                 counts[p]);
  }
  std::fprintf(report, " palette chunks %u\n", paletteChunks);
  std::fprintf(report, "  input: %s", Count(in.names.size(), "frame", "frames").c_str());
  if (!in.description.empty()) std::fprintf(report, " (%s)", in.description.c_str());
  if (in.geometry.scaled) {
    std::fprintf(report, ", scaled from %u x %u to %u x %u", in.geometry.cropWidth,
                 in.geometry.cropHeight, in.geometry.scaledWidth, in.geometry.scaledHeight);
  }
  std::fprintf(report, "; colours: %s\n", colours.c_str());
  if (fit.fitted) {
    std::fprintf(report, "  fitted into %s bytes: lossless it takes %s bytes;",
                 Grouped(budget).c_str(), Grouped(fit.lossless).c_str());
    if (fit.plan.threshold > 0) {
      std::fprintf(report, " changes below a colour distance of %d left out;", fit.plan.threshold);
    }
    if (fit.plan.frames.size() != in.names.size()) {
      std::fprintf(report, " %s of %s frames kept, each shown %u ms instead of %u;",
                   Grouped(fit.plan.frames.size()).c_str(), Grouped(in.names.size()).c_str(), ms,
                   full.period * 10);
    }
    std::fprintf(report, "\n");
  }
  if (quality) {
    std::fprintf(report, "  quality against the input: PSNR %s (worst frame %s), SSIM %.3f\n",
                 Decibels(quality->psnr).c_str(), Decibels(quality->worstPsnr).c_str(),
                 quality->ssim);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::fprintf(report, "  %.1f s on %s", seconds, Count(Threads(), "thread", "threads").c_str());
  if (o.verbose) {
    for (size_t i = 0; i < phases.size(); ++i) {
      std::fprintf(report, "%s%s %.2f s", i == 0 ? ": " : ", ", phases[i].first, phases[i].second);
    }
  }
  std::fprintf(report, "\n");
  if (playerFile && file.size() != ExpectedAnimationLength) {
    std::fprintf(stderr, "flicmake: note: the player plays %s only when it is %s bytes long\n",
                 o.output.c_str(), Grouped(ExpectedAnimationLength).c_str());
  }
  if (playerFile && (in.width != ScreenWidth || in.height != ScreenHeight)) {
    std::fprintf(stderr,
                 "flicmake: note: the player's screen is 320 x 200; a %u x %u picture is shown "
                 "at its top left%s\n",
                 in.width, in.height, in.width < 320 || in.height < 200 ? ", the rest black" : "");
  }
  return 0;
}

}  // namespace flicmake

int main(int argc, char** argv) {
  // The player's program-wide objects: the check of the file reads it through its file table.
  StartProgram();
  Files().DetectXms();
  return flicmake::Main(argc, argv);
}
