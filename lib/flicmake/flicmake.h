// flicmake: the encoder behind the program of that name, as a library. It makes an FLI or
// FLC file that the player plays exactly from pictures or a video, and fits it into a
// length: settings in, a result out, progress through a callback.
//
//   flicmake::Settings settings;
//   settings.inputs = {"clip.mp4"};
//   settings.output = "mine/gameres/vkr.lib";  // fitted and padded to the player's length
//   flicmake::Result result;
//   if (lib::Error e = flicmake::Make(settings, &result)) ... e.message, e.status
//   ... write result.file (lib/safe_write), say what result tells
//
// Inputs are PNG pictures of any kind, raw frames, or one video or animated GIF. Indexed
// pictures keep their indices; others are quantised to one palette of the VGA's 6-bit
// colours. Each frame is stored as the smallest chunk that makes it from the previous one
// (lib/flicenc); when the file must fit a length, it is fitted with the least visible loss
// (multiplier_search.h). The file is decoded again with the player's own decoders and
// compared with the pictures it must show before it is handed back.
//
// The library never prints, never exits, reads no command line and writes no file; it
// throws nothing: a failure, running out of memory included, is a lib::Error (status 1: an
// input or the length; 2: settings that are wrong or cannot go together; 3: an internal
// error). Its messages name the settings by the program's options (--fit, --duration).
// The check of the file reads it through the player's file table: the program starts the
// player's program-wide objects first (StartProgram, then Files().DetectXms()), as every
// tool does. FFmpeg's log is silenced (its reasons come back as errors).
#ifndef LIB_FLICMAKE_FLICMAKE_H
#define LIB_FLICMAKE_FLICMAKE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/error/error.h"
#include "lib/flicenc/flicenc.h"

namespace flicmake {

// The longest file the readers take (the player's, flicdump's and flicview's file table
// counts in 32-bit signed offsets): the largest fit or padding.
constexpr uint32_t MaxFileBytes = 2147483647;

// How pictures larger than the player's 320 x 200 screen are brought onto it.
enum class ScaleMode {
  Fit,   // all of the picture, with bars of the background around it
  Fill,  // the screen filled, what stands over cropped
  None,  // the picture as it is
};

// How quantised pictures mix colours.
enum class Dither {
  None,       // each pixel the nearest colour
  Ordered,    // a fixed 8 x 8 pattern: a pixel that does not change keeps its index
  Diffusion,  // the error carried to the neighbours (Floyd-Steinberg): finer, but the
              // pattern moves from frame to frame
};

// How far a phase of the work is. Reports of one phase come one at a time (never two at
// once, from whichever thread does the work), with done growing and at most total; the
// first has done 0, the last has ended set. The callback must return quickly and throw
// nothing.
struct Progress {
  std::string phase;      // "reading pictures", "fitting into 611,310 bytes"
  const char* unit = "";  // what is counted: "frames", "tries"
  size_t done = 0;
  size_t total = 0;    // 0: not known (a video of unknown length); may grow
  bool ended = false;  // the phase is over
};
using ProgressCallback = std::function<void(const Progress&)>;

struct Settings {
  // PNG pictures and folders of them (their *.png files in name order, numbers by value),
  // raw frames and folders of them (with raw), or one video or animated GIF; "-" alone is
  // standard input (a picture, raw frames or a video).
  std::vector<std::string> inputs;
  // The name the file is for (the caller writes it): one ending in .fli makes an FLI
  // file; one named .../gameres/vkr.lib is fitted and padded to the player's length unless
  // noFit, noPad or padTo say otherwise; it may not be one of the inputs. "-": standard
  // output.
  std::string output;
  std::optional<flicenc::FileKind> kind;  // the kind, whatever the output's name
  // The delay between frames: milliseconds for FLC (0 to 65,535), ticks of 1/70 s for FLI
  // (0 to 4,587); default 70 ms or 5 ticks, or what the rate of a video or of fps needs.
  std::optional<uint32_t> speed;
  double fps = 0;       // of a video, the frames taken (0: its own rate); of pictures, the speed
  double start = 0;     // of a video, the seconds before the first frame taken
  double duration = 0;  // of a video, the seconds taken (0: all)
  ScaleMode scale = ScaleMode::Fit;
  uint8_t background[3] = {0, 0, 0};  // under transparent pixels and around fitted frames
  Dither dither = Dither::Ordered;
  bool perScene = false;      // a palette for every scene (after a cut) instead of one
  bool keepPalettes = false;  // indexed pictures keep each its own palette
  std::string palette;        // one palette for every frame: a PNG's, or 768 raw bytes
  std::optional<std::pair<uint16_t, uint16_t>> raw;  // the inputs are raw frames of W x H
  std::optional<uint32_t> fit;                       // fit into N bytes and pad to N
  bool noFit = false;             // refuse an animation that does not fit instead
  std::optional<uint32_t> padTo;  // pad with zero bytes to N
  bool noPad = false;             // neither padding nor fitting, whatever the output is
  unsigned threads = 0;           // 0: every core this process may use
  // The most memory a video's or RGB pictures' frames may take held as they are read
  // (512 MiB: 2,730 frames of 320 x 200). Those of a longer clip are not held: they are
  // read again where they are needed, and the fit measures its error against the colours
  // of the quantised frames instead of the input's own.
  uint64_t heldRgbBytes = uint64_t{512} << 20;
  bool measure = true;        // measure the quality against the input (Result::quality)
  ProgressCallback progress;  // (empty: no reports)
};

// How the frames shown compare with the input, at the player's pacing: each input frame
// against the picture on the screen at its time, PSNR over all of them and the worst one
// (RGB, 8 bits), and the mean SSIM of the luma (8 x 8 windows); and each picture shown
// against the input frame closest to it among those of its time (a picture held whole is
// close to one, a smeared one to none), PSNR over the pictures and the worst one.
struct Quality {
  double psnr = 0;
  double worstPsnr = 0;
  double ssim = 1;
  double picturePsnr = 0;
  double worstPicturePsnr = 0;
  size_t pictures = 0;  // the pictures shown (a frame that holds the picture adds none)
};

struct Result {
  std::vector<uint8_t> file;  // the whole file, padding included
  flicenc::FileKind kind = flicenc::FileKind::Flc;
  uint16_t width = 0, height = 0;
  uint32_t speed = 0;         // the header's
  unsigned period = 0;        // hundredths of a second the player shows each frame
  size_t animationBytes = 0;  // header and frames, without the padding

  // The input's time as the file keeps it: each frame of the file shows the input frame due
  // at its time on the player's clock (the player shows the first frame for two periods).
  struct Time {
    double input = 0;    // seconds the input lasts
    double plays = 0;    // seconds the file plays: until its last frame has had a period
    size_t held = 0;     // input frames shown by more than one frame of the file
    size_t skipped = 0;  // input frames that no frame of the file shows
    // The input's time begins a period after the first showing: each input frame has its
    // own frame of the file, one period after its time (where each lasts the period).
    bool late = false;
  } time;

  // Each frame of the file: how it is stored, and the input frame it shows.
  struct Frame {
    flicenc::FrameInfo info;
    std::string shows;
  };
  std::vector<Frame> frames;

  // What was read.
  struct Input {
    size_t frames = 0;
    std::string description;  // "h264, 640 x 360, 25 frames a second", "3 indexed pictures"
    bool scaled = false;      // scaled from fromWidth x fromHeight to toWidth x toHeight
    uint32_t fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
    bool video = false;
    std::string rate;  // where the pacing comes from: "the video's 25 frames a second"
  } input;
  std::string colours;  // how the colours were made: "one palette of 256 colours, ..."

  // What the fit traded.
  struct Fit {
    size_t budget = 0;       // the length fitted into (0: none)
    bool fitted = false;     // false: the lossless file was taken as it is
    size_t lossless = 0;     // bytes of the lossless file
    size_t pictures = 0;     // frames that change the picture (fitted)
    size_t scheduled = 0;    // frames in stretches that show whole pictures of nearby frames
    double multiplier = 0;   // squared error a byte is worth (fitted)
    double psnr = 0;         // the fit's own estimate against the input (fitted)
    size_t cuts = 0;         // frames at a cut, where a new scene begins (fitted)
    bool cutsWhole = false;  // each shows its new scene whole, on time (fitted)
  } fit;

  std::optional<Quality> quality;  // (measured, and the frames not the input's own)
  std::vector<std::string> notes;  // what the user should know: "the player's screen is ..."
  unsigned threads = 0;            // the threads the work used
  std::vector<std::pair<std::string, double>> phases;  // the seconds each phase took
};

// Makes the file the settings ask for into *result (which is left as it was on an error).
lib::Error Make(const Settings& settings, Result* result);

// The settings' own errors (status 2), without reading anything: values the player or the
// readers cannot take, settings that exclude each other, standard input among other
// inputs, and an output named as a picture or a video is (x.gif, x.png, x.mp4 ...), which
// would hold FLC data under a name that promises something else. Make checks them first
// too.
lib::Error CheckSettings(const Settings& settings);

}  // namespace flicmake

#endif
