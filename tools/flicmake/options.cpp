/*
 * Turns the command line into an Options. ParseOptions takes the option codes one by one from
 * cli::NextOption and hands each to Apply, which checks the value by itself and stores it in the
 * Settings; the arguments left over become the inputs, and CheckSettings then judges the settings
 * as a whole. A bad value ends the program through Wrong, which does not return, so the code after
 * a check may use the value freely. An option lives in several places that must agree: HelpText,
 * the LongOptions table, a case in Apply and, when it has no letter, LongOnly.
 */
#include "options.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/cli/cli.h"
#include "lib/flicinspect/flicinspect.h"
#include "lib/flicmake/timing.h"
#include "player/player.h"

namespace flicmake {

using flicinspect::Grouped;

// The extern declaration in options.h gives this array external linkage; without it a const at
// namespace scope would be visible in this file only.
const char Usage[] =
    "Usage: flicmake [OPTIONS] -o OUT INPUT...\n"
    "(flicmake --help lists the options)\n";

namespace {

// This text is a printf format and not plain text: PrintHelp fills its one %s with the length of
// the player's file. A literal percent sign added here must be written twice, and a further
// conversion needs a further argument in PrintHelp. The defaults it states, such as speeds 70 and
// 5, are set elsewhere (PlanJob in plan.cpp) and have to be changed together with it.
const char HelpText[] =
    "Makes an FLI or FLC file that the player plays exactly, from pictures or a\n"
    "video.\n"
    "\n"
    "INPUT is a PNG picture, a folder (its *.png files, in the order of their\n"
    "names, numbers by value: 2.png before 10.png), or one video or animated GIF\n"
    "(any file FFmpeg reads). Pictures of any PNG colour type are taken, all of\n"
    "one size. Indexed (palette) pictures keep their indices and colours exactly;\n"
    "when their palettes differ but all their colours fit in 256 entries, they\n"
    "are mapped onto one palette without loss. Other pictures and videos are\n"
    "quantised to one palette of at most 256 of the VGA's colours (6 bits a\n"
    "component; a PNG's 8-bit component v is stored as v >> 2, and shown as\n"
    "((v >> 2) << 2) | (v >> 6)). Transparent pixels are flattened onto the\n"
    "background. INPUT - (alone) is standard input: a picture, raw frames or a\n"
    "video.\n"
    "\n"
    "Options:\n"
    "  -o, --output=OUT      the file to write ('-': standard output, not a\n"
    "                        terminal); folders on the way are made. It is written\n"
    "                        under a temporary name beside OUT and renamed once\n"
    "                        complete and checked, so OUT is never left\n"
    "                        half-written; it may not be an INPUT, nor named as a\n"
    "                        picture or a video is (.gif, .png, .mp4 ...)\n"
    "      --flc, --fli      the kind of file (default: FLI when OUT ends in .fli,\n"
    "                        else FLC)\n"
    "      --speed=N         the header's speed: milliseconds for FLC (0 to 65,535;\n"
    "                        default 70), ticks of 1/70 s for FLI (0 to 4,587, each\n"
    "                        100 / 7 ms; default 5); the player then shows a frame\n"
    "                        every ms / 10 + 1 hundredths of a second, at most every\n"
    "                        29.01 s (--speed 70: every 80 ms). Without it, a video's\n"
    "                        or --fps's time gets the longest such period at most a\n"
    "                        frame's; each frame of the file shows the input frame due\n"
    "                        at its time\n"
    "      --fps=N           frames a second (0.01 to 100): of a video, the frames\n"
    "                        taken (default: each at its own time); of pictures, their\n"
    "                        time\n"
    "      --start=SECONDS   of a video, where to begin (default 0)\n"
    "      --duration=SECONDS  of a video, how much to take (default: all)\n"
    "      --scale=fit|fill|none  pictures and videos larger than the screen's\n"
    "                        320 x 200: fit (default) shows all of the picture,\n"
    "                        with bars around it; fill fills the screen and crops;\n"
    "                        none keeps the size. A video keeps its display aspect\n"
    "                        on the 4:3 screen; a picture keeps the proportion of\n"
    "                        its pixels (640 x 400 becomes 320 x 200)\n"
    "      --background=RRGGBB  the colour under transparent pixels and of the bars\n"
    "                        (default 000000, black)\n"
    "      --dither=ordered|diffusion|none  how quantised pictures mix colours\n"
    "                        (default ordered: a fixed pattern, so that pixels that\n"
    "                        do not change keep their index and the deltas stay\n"
    "                        small; diffusion is finer in a still picture, but its\n"
    "                        pattern moves from frame to frame)\n"
    "      --palette-per-scene  quantise every scene (after a cut) to a palette of\n"
    "                        its own instead of one for the whole animation\n"
    "      --keep-palettes   indexed pictures keep each its own indices and\n"
    "                        palette, as given (default: mapped onto one palette\n"
    "                        when that is smaller)\n"
    "      --palette=FILE    one palette for every frame: a PNG's palette, or a raw\n"
    "                        file of 768 bytes of 6-bit values; greyscale pictures\n"
    "                        are then taken as indices, and RGB ones are mapped\n"
    "                        onto it\n"
    "      --raw=WxH         the inputs are raw frames of W x H pixels (folders:\n"
    "                        their *.raw files): each file holds one or more frames\n"
    "                        back to back, each W x H palette indices (one byte a\n"
    "                        pixel, rows top to bottom) followed by 768 palette\n"
    "                        bytes (6-bit values 0 to 63); with --palette, the\n"
    "                        indices only\n"
    "      --fit=N           make the animation fit in N bytes and pad it to N (128\n"
    "                        to 2,147,483,647, the longest file the readers take);\n"
    "                        the default for an OUT named gameres/vkr.lib, with N\n"
    "                        the player's length\n"
    "      --no-fit          refuse an animation that does not fit, as it is,\n"
    "                        instead\n"
    "      --pad-to=N        pad with zero bytes to N bytes; refused when the\n"
    "                        animation is longer. The player reads nothing after\n"
    "                        the last frame\n"
    "      --no-pad          no padding (and no fitting), whatever OUT is\n"
    "  -j, --jobs=N          threads to use (default: every core this process may\n"
    "                        use)\n"
    "  -q, --quiet           no progress line and no summary; only errors (the last\n"
    "                        of -q and -v counts)\n"
    "  -v, --verbose         one line a frame: how it was stored and its size\n"
    "  -h, --help            this text\n"
    "      --version         the version\n"
    "\n"
    "Time: the player shows the first frame, again a period later, then each frame\n"
    "a period after the one before; each frame of the file shows the input frame\n"
    "due at its time, so that the file plays as long as the input.\n"
    "\n"
    "Fitting: an animation that fits is written without loss. One that does not\n"
    "keeps its time, and loses where the error against the input grows least for\n"
    "the bytes saved: each frame changes only the spans of pixels that mend the\n"
    "most error for their bytes (an error that stays on the screen counts for every\n"
    "frame it stays), near colours may become one run, and a frame with nothing\n"
    "worth its bytes holds the picture (16 bytes); a cut shows its new scene\n"
    "whole; where whole pictures of nearby frames do better (a pan, or text that\n"
    "spans would smear), they are shown instead, each held until the next. One\n"
    "multiplier of bytes against error is searched for, the least that fits.\n"
    "flicmake says what it did, and how close the result is to the input as the\n"
    "player shows it (PSNR at the input's times and of each picture shown, and\n"
    "SSIM of the brightness).\n"
    "\n"
    "The player plays gameres/vkr.lib only when it is exactly %s bytes\n"
    "long.\n"
    "\n"
    "Exit status:\n"
    "  0  the file was written (or, with -o -, sent)\n"
    "  1  an input cannot be read or taken, the animation cannot be made or does\n"
    "     not fit (--no-fit), or OUT cannot be written; nothing is written then\n"
    "  2  a wrong command line\n"
    "  3  an internal error: the file written does not decode as it was made\n"
    "\n"
    "Environment:\n"
    "  VGA_XMS=off           the check of the file reads it from disk, as the\n"
    "                        player does without an XMS driver\n"
    "\n"
    "Examples:\n"
    "  flicmake -o gameres/vkr.lib clip.mp4  a video into the player's file, fitted\n"
    "  flicdump --check gameres/vkr.lib      whether the player plays it\n";

void PrintHelp() {
  // sizeof counts the terminating null too, and the 64 spare bytes leave room for the number that
  // replaces %s. Were the text ever longer, snprintf would cut it short and not write past the
  // end.
  std::vector<char> text(sizeof HelpText + 64);
  std::snprintf(text.data(), text.size(), HelpText, Grouped(ExpectedAnimationLength).c_str());
  cli::Write("Usage: flicmake [OPTIONS] -o OUT INPUT...\n" + std::string(text.data()));
}

// Both cli::NextOption and cli::UsageError are given this one record, so the help and the errors
// speak for the same program.
const cli::Program Program{"flicmake", Usage, PrintHelp, nullptr};

// Being noreturn lets callers read an optional straight after testing it, and lets Choice and
// Apply end with a call to it.
[[noreturn]] void Wrong(const std::string& message) { cli::UsageError(Program, message); }

// A whole number from 0 to max (in the unit named), or the end of the program naming the
// option, the range and the text.
uint32_t Whole(const std::string& option, const char* text, uint32_t max, const char* unit) {
  const std::optional<double> v = cli::Number(text, false);
  if (!v || *v > max) {
    Wrong(cli::ValueError(option, std::string("a number of ") + unit + " from 0 to " + Grouped(max),
                          text));
  }
  // A double holds every whole number up to 2^53 exactly, so no value in the range of uint32_t is
  // altered by having been read as a double.
  return static_cast<uint32_t>(*v);
}

// A decimal number above low (or equal to it, when low is allowed) and at most high.
double Decimal(const std::string& option, const char* text, double low, bool lowAllowed,
               double high, const char* range) {
  const std::optional<double> v = cli::Number(text, true);
  if (!v || *v < low || (*v == low && !lowAllowed) || *v > high) {
    Wrong(cli::ValueError(option, range, text));
  }
  return *v;
}

// Returns the position of text in names, so the caller's mapping from number to enum value depends
// on the order in which it lists them. The comparison is exact, capitals included. The list for
// the error message is built during the search, and by the time no name has matched it is
// complete.
int Choice(const std::string& option, const std::string& text,
           std::initializer_list<const char*> names) {
  int i = 0;
  std::string list;
  for (const char* name : names) {
    if (text == name) return i;
    // Nothing goes before the first name, " or " before the last and a comma before the others:
    // fit, fill, none becomes "fit, fill or none".
    list += (i == 0 ? "" : i + 1 == static_cast<int>(names.size()) ? " or " : ", ");
    list += name;
    ++i;
  }
  Wrong(cli::ValueError(option, list, text));
}

// Codes for the options that have no letter. They count up from one past cli::VersionOption, which
// keeps them distinct from it; their order among themselves carries no meaning.
enum LongOnly {
  OptFlc = cli::VersionOption + 1,
  OptFli,
  OptSpeed,
  OptFps,
  OptStart,
  OptDuration,
  OptScale,
  OptBackground,
  OptDither,
  OptPerScene,
  OptKeepPalettes,
  OptPalette,
  OptRaw,
  OptFit,
  OptNoFit,
  OptPadTo,
  OptNoPad,
};

// With a null flag pointer getopt_long returns the last field of the entry, and that is the code
// Apply switches on. Where that field is a letter, the long and the short spelling reach the same
// case. The end entry must stay last, as getopt_long reads on until it finds one.
const option LongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"flc", no_argument, nullptr, OptFlc},
    {"fli", no_argument, nullptr, OptFli},
    {"speed", required_argument, nullptr, OptSpeed},
    {"fps", required_argument, nullptr, OptFps},
    {"start", required_argument, nullptr, OptStart},
    {"duration", required_argument, nullptr, OptDuration},
    {"scale", required_argument, nullptr, OptScale},
    {"background", required_argument, nullptr, OptBackground},
    {"dither", required_argument, nullptr, OptDither},
    {"palette-per-scene", no_argument, nullptr, OptPerScene},
    {"keep-palettes", no_argument, nullptr, OptKeepPalettes},
    {"palette", required_argument, nullptr, OptPalette},
    {"raw", required_argument, nullptr, OptRaw},
    {"fit", required_argument, nullptr, OptFit},
    {"no-fit", no_argument, nullptr, OptNoFit},
    {"pad-to", required_argument, nullptr, OptPadTo},
    {"no-pad", no_argument, nullptr, OptNoPad},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    cli::HelpEntry,
    cli::VersionEntry,
    cli::EndEntry,
};

// The name of the option that getopt_long just returned c for ("--speed", "-o").
std::string NameOf(int c) {
  // A letter shares its table entry with the long name, so a bad value given to -j is reported
  // under "--jobs".
  for (const option& o : LongOptions) {
    // The end entry has no name, and building a string from its null pointer would be undefined,
    // so the name is tested first.
    if (o.name != nullptr && o.val == c) return std::string("--") + o.name;
  }
  return "?";
}

// Stores one option in the settings. The value is getopt_long's optarg, which means something only
// for entries marked required_argument, so the cases for plain switches must not read it. An
// option given twice overwrites its earlier value. Each case returns; leaving the switch means the
// code was not known.
void Apply(int c, const char* value, Options& options) {
  Settings& o = options.settings;
  const std::string name = NameOf(c);
  switch (c) {
    case 'o':
      o.output = value;
      return;
    case OptFlc:
    case OptFli:
      // The last of --flc and --fli wins. With neither, kind stays unset and PlanJob decides by
      // the extension of the output's name.
      o.kind = c == OptFlc ? flicenc::FileKind::Flc : flicenc::FileKind::Fli;
      return;
    case OptSpeed: {
      const std::optional<double> v = cli::Number(value, false);
      // The kind of file may not be known yet, as --fli can come after --speed, so only the wider
      // FLC limit is applied here. PlanJob, which has settled the kind, holds an FLI to the
      // smaller MaxFliSpeed: --fli --speed=5000 passes this test and not that one.
      if (!v || *v > MaxFlcSpeed) {
        Wrong(cli::ValueError(name,
                              "milliseconds from 0 to 65,535 (FLC) or ticks of 1/70 s from 0 to "
                              "4,587 (FLI)",
                              value));
      }
      o.speed = static_cast<uint32_t>(*v);
      return;
    }
    case OptFps:
      o.fps = Decimal(name, value, 0.01, true, 100, "a number of frames a second from 0.01 to 100");
      return;
    case OptStart:
      o.start = Decimal(name, value, 0, true, INFINITY, "a number of seconds of 0 or more");
      return;
    case OptDuration:
      o.duration = Decimal(name, value, 0, false, INFINITY, "a number of seconds above 0");
      return;
    case OptScale: {
      // The conversion below relies on this order: 0 is fit, 1 is fill and 2 is none.
      const int chosen = Choice(name, value, {"fit", "fill", "none"});
      o.scale = chosen == 0 ? ScaleMode::Fit : chosen == 1 ? ScaleMode::Fill : ScaleMode::None;
      return;
    }
    case OptBackground: {
      std::string v = value;
      // One leading # is accepted and dropped, so "#FF8000" and "FF8000" mean the same.
      if (!v.empty() && v[0] == '#') v = v.substr(1);
      // The test has to come before std::stoul, which would accept a sign or leading blanks in a
      // pair and throws when it finds no digit at all.
      if (v.size() != 6 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        Wrong(cli::ValueError(name, "a colour RRGGBB in hex", value));
      }
      for (int k = 0; k < 3; ++k) {
        // Two digits make one component, in the order red, green, blue: "FF8000" is stored as 255,
        // 128, 0.
        o.background[k] = static_cast<uint8_t>(std::stoul(v.substr(2 * k, 2), nullptr, 16));
      }
      return;
    }
    case OptDither: {
      // Here none comes first, unlike in the help text; the numbers tested below follow this list.
      const int chosen = Choice(name, value, {"none", "ordered", "diffusion"});
      o.dither = chosen == 0 ? Dither::None : chosen == 1 ? Dither::Ordered : Dither::Diffusion;
      return;
    }
    case OptPerScene:
      o.perScene = true;
      return;
    case OptKeepPalettes:
      o.keepPalettes = true;
      return;
    case OptPalette:
      o.palette = value;
      return;
    case OptRaw: {
      const std::string size = value;
      // The first x or X divides the text, so "320x200" gives "320" for the width and "200" for
      // the height.
      const size_t x = size.find_first_of("xX");
      if (x == std::string::npos) Wrong(cli::ValueError(name, "a size WxH", size));
      // The temporary string behind c_str() lives until the whole statement ends, so the pointer
      // stays good during the call. The limit of 65,535 is what makes the narrowing to uint16_t
      // below lossless.
      const uint32_t w = Whole(name + "'s width", size.substr(0, x).c_str(), 65535, "pixels");
      const uint32_t h = Whole(name + "'s height", size.substr(x + 1).c_str(), 65535, "pixels");
      o.raw = std::make_pair(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
      return;
    }
    case OptFit:
    // The conditional expression yields the member itself and not a copy, so one assignment serves
    // both options. PlanJob asks whether each was given, not whether it is above 0.
    case OptPadTo:
      (c == OptFit ? o.fit : o.padTo) = Whole(name, value, MaxFileBytes, "bytes");
      return;
    case OptNoFit:
      o.noFit = true;
      return;
    case OptNoPad:
      o.noPad = true;
      return;
    case 'j':
      o.threads = Whole(name, value, 1024, "threads");
      return;
    case 'q':
    case 'v':
      // Both flags are written each time, so the later of -q and -v cancels the earlier and the
      // two are never true together.
      options.quiet = c == 'q';
      options.verbose = c == 'v';
      return;
  }
  // Reached when a code has no case above, for example after an option was added to LongOptions
  // and not to the switch.
  Wrong("option " + std::to_string(c) + " not handled");
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  Options options;
  Settings& o = options.settings;
  // glibc takes 0, unlike 1, as an order to reset its hidden state as well, including its place
  // within a group of letters such as -qv.
  optind = 0;  // (a new scan, as getopt_long's own state is global)
  // The colons mark o and j as taking a value; -1 means that no options are left.
  for (int c; (c = cli::NextOption(Program, argc, argv, "o:j:qv", LongOptions)) != -1;) {
    Apply(c, optarg, options);
  }
  for (int i = optind; i < argc; ++i) o.inputs.push_back(argv[i]);
  // Both missing is tested first, or the user would hear of the output alone and meet the second
  // error on the next try.
  if (o.output.empty() && o.inputs.empty()) Wrong("-o OUT and INPUT are missing");
  if (o.output.empty()) Wrong("-o OUT is missing: the file to write");
  // This waits until everything has been read, because options may come in any order and a rule
  // between two of them can be judged only once both are known.
  if (lib::Error e = CheckSettings(o)) Wrong(e.message);
  return options;
}

}  // namespace flicmake
