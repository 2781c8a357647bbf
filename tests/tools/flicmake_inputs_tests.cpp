// flicmake on what artists bring: pictures of every PNG colour type made by ImageMagick and
// Pillow, indexed pictures whose palettes differ, and an MP4, an animated GIF and a folder
// of RGB pictures made by the ffmpeg command-line tool, fitted into the player's length;
// bad input refused with one line and nothing written; the command-line conventions.
// The pictures and clips are made by the test, with the tools people use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/test_support.h"
#include "tests/tools/authoring_support.h"
#include "tests/tools/picture_quality.h"

namespace {

using authoring::DumpedFrames;
using authoring::Quote;
using authoring::Shell;
using authoring::Tool;

// A number flicmake's summary gives after label ("PSNR 31.2 dB": 31.2); -1 when absent.
double Figure(const std::string& out, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(label + " ([0-9.,]+)"))) return -1;
  std::string digits = m[1];
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  return std::atof(digits.c_str());
}

// Frames of 8-bit RGB (width x height x 3 bytes each) that ffmpeg decodes from its input
// arguments (a video, a picture, a pattern of pictures such as png/frame%04d.png), with its
// own decoders: none of flicmake's readers. Sources of 16 bits a sample are taken as such
// (format rgb48le) and rounded to 8 bits as PNG readers round them; others as rgb24, or as
// rgba flattened here onto a green background.
std::vector<std::vector<uint8_t>> RgbFrames(const std::string& dir, const std::string& input,
                                            int width, int height,
                                            const std::string& format = "rgb24") {
  const std::string raw = dir + "/frames.rgb";
  const CommandResult made =
      RunCommand("cd " + Quote(dir) + " && ffmpeg -v error -y " + input + " -f rawvideo -pix_fmt " +
                 format + " " + Quote(raw) + " 2>&1");
  EXPECT_EQ(made.status, 0) << input << "\n" << made.out;
  const std::vector<uint8_t> bytes = ReadBytes(raw);
  const size_t frame = size_t(width) * height * 3;
  const size_t stored = format == "rgb48le" ? 2 * frame : format == "rgba" ? frame / 3 * 4 : frame;
  const uint8_t green[3] = {0, 255, 0};
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + stored <= bytes.size(); at += stored) {
    std::vector<uint8_t> rgb(bytes.begin() + at, bytes.begin() + at + frame);
    for (size_t k = 0; format == "rgb48le" && k < frame; ++k) {
      const uint32_t v = bytes[at + 2 * k] | uint32_t{bytes[at + 2 * k + 1]} << 8;
      rgb[k] = static_cast<uint8_t>((v * 255 + 32895) >> 16);
    }
    for (size_t p = 0; format == "rgba" && p < frame / 3; ++p) {
      const uint8_t* c = &bytes[at + 4 * p];
      for (int k = 0; k < 3; ++k) {
        rgb[3 * p + k] = static_cast<uint8_t>((c[k] * c[3] + green[k] * (255 - c[3]) + 127) / 255);
      }
    }
    frames.push_back(std::move(rgb));
  }
  EXPECT_EQ(bytes.size() % stored, 0u) << input;
  return frames;
}

// How close the frames a file shows are to the frames it was made of, computed here: the
// PSNR of the mean squared error over all frames (RGB), that of the worst frame, and the
// mean SSIM of the luma (8 x 8 windows, 4 pixels apart). Infinite PSNR for none.
struct Quality {
  double psnr = 0, worst = 0, ssim = 0;
};

double Psnr(double mse) { return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY; }

// Each input frame against the frame of the file at(f) shows.
template <typename At>
Quality Compare(const std::vector<std::vector<uint8_t>>& input,
                const std::vector<std::vector<uint8_t>>& shown, int width, int height, At at) {
  Quality q;
  double sum = 0, worst = 0, ssim = 0;
  const size_t n = input.size();
  for (size_t f = 0; f < n; ++f) {
    const std::vector<uint8_t>& screen = shown[std::min(shown.size() - 1, at(f))];
    const double mse = MeanSquaredError(input[f], screen);
    sum += mse;
    worst = std::max(worst, mse);
    ssim += LumaSsim(input[f], screen, width, height);
  }
  q.psnr = Psnr(sum / std::max<size_t>(1, n));
  q.worst = Psnr(worst);
  q.ssim = ssim / std::max<size_t>(1, n);
  return q;
}

// The quality of file against the frames ffmpeg decodes from input (its arguments and
// format, as for RgbFrames), the file's frames as flicdump --png exports them: one for one
// with the input's, or, given the input's rate, each input frame against the picture on
// the screen at its time at the player's pacing (the first frame at 0 and again a period
// later, frame k from k + 1 periods on, the period flicdump --info's).
Quality QualityOf(const std::string& dir, const std::string& file, const std::string& input,
                  int width, int height, const std::string& format = "rgb24", double fps = 0) {
  const CommandResult exported =
      RunCommand("rm -rf " + Quote(dir + "/shown") + " && '" BIN_DIR "/flicdump' --png " +
                 Quote(dir + "/shown") + " " + Quote(file) + " > /dev/null");
  EXPECT_EQ(exported.status, 0);
  const auto frames = RgbFrames(dir, input, width, height, format);
  const auto shown = RgbFrames(dir, "-i " + Quote(dir + "/shown/frame%04d.png"), width, height);
  if (fps == 0) {
    EXPECT_EQ(shown.size(), frames.size());
    return Compare(frames, shown, width, height, [](size_t f) { return f; });
  }
  std::smatch m;
  const std::string info = Tool("flicdump", "--info " + Quote(file)).out;
  EXPECT_TRUE(std::regex_search(info, m, std::regex("shown every ([0-9]+) ms"))) << info;
  const long period = std::stol(m[1]);  // ms
  return Compare(frames, shown, width, height, [&](size_t f) {
    const long t = std::lround(f * 1000 / fps);  // ms
    return t < 2 * period ? size_t{0} : static_cast<size_t>(t / period - 1);
  });
}

// flicmake's summary tells the quality that the frames have (within what the two decoders of
// a video may differ by); exact frames are told as such, or not measured at all.
void ExpectReported(const std::string& summary, const Quality& q) {
  if (std::isinf(q.psnr)) {
    EXPECT_TRUE(summary.find("PSNR") == std::string::npos ||
                summary.find("PSNR exact at its times (worst frame exact), SSIM 1.000") !=
                    std::string::npos)
        << summary;
    return;
  }
  const double psnr = Figure(summary, "PSNR"), worst = Figure(summary, "worst frame"),
               ssim = Figure(summary, "SSIM");
  EXPECT_NEAR(psnr, q.psnr, 0.3) << summary;
  EXPECT_NEAR(worst, q.worst, 0.3) << summary;
  EXPECT_NEAR(ssim, q.ssim, 0.01) << summary;
}

// The number of palette chunks flicdump --info counts in a file.
int PaletteChunks(const std::string& file) {
  const std::string info = Tool("flicdump", "--info " + Quote(file)).out;
  std::smatch m;
  return std::regex_search(info, m, std::regex("palette-[68] ([0-9]+)")) ? std::stoi(m[1]) : 0;
}

// The picture size flicdump --info gives, "320 x 200".
std::string PictureSize(const std::string& file) {
  const std::string info = Tool("flicdump", "--info " + Quote(file)).out;
  std::smatch m;
  return std::regex_search(info, m, std::regex("picture +([0-9]+ x [0-9]+)")) ? m[1].str() : "";
}

class FlicmakeInputs : public ::testing::Test {
 protected:
  // Runs a command in the test's folder; it must succeed.
  void Make(const std::string& command) {
    const authoring::Run r = Shell("cd " + Quote(dir_.path()) + " && " + command);
    ASSERT_EQ(r.status, 0) << command << "\n" << r.out;
  }
  authoring::Run Flicmake(const std::string& args, const std::string& before = "") {
    return Shell("cd " + Quote(dir_.path()) + " && " + before + "'" BIN_DIR "/flicmake' " + args);
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

  TempDir dir_;
};

// The committed sample, exported as indexed pictures and made again: the same bytes.
TEST_F(FlicmakeInputs, TheSampleIsMadeAgainByteForByte) {
  Make("'" BIN_DIR "/flicdump' --png frames '" SOURCE_DIR "/gameres/vkr.lib' > /dev/null");
  const authoring::Run made = Flicmake("-q -o game/gameres/vkr.lib frames");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(made.out, "");  // --quiet
  EXPECT_TRUE(ReadBytes(File("game/gameres/vkr.lib")) == ReadBytes(SOURCE_DIR "/gameres/vkr.lib"));
}

// Pictures of each colour type become one palette; the colours shown are close to the
// picture's (PSNR against it), and transparent pixels show the background.
TEST_F(FlicmakeInputs, PicturesOfEveryColourType) {
  const struct {
    const char* name;
    std::string command;  // writes in.png
    std::string args;
    double psnr;  // at least
    int width, height;
    const char* format;  // of its samples, for ffmpeg
  } cases[] = {
      {"RgbImageMagick", "convert -size 120x80 gradient:red-blue -swirl 90 in.png", "", 30, 120, 80,
       "rgb48le"},
      {"Rgb16BitImageMagick", "convert -size 120x80 gradient:yellow-navy -depth 16 in.png", "", 30,
       120, 80, "rgb48le"},
      {"Grey16BitImageMagick",
       "convert -size 120x80 gradient:white-black -colorspace Gray -depth 16 in.png", "", 40, 120,
       80, "rgb48le"},
      {"GreyLowDepthImageMagick",
       "convert -size 120x80 gradient:white-black -colorspace Gray -depth 2 in.png", "", 40, 120,
       80, "rgb24"},
      {"RgbaPillow",
       "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGBA', (100, 60)); "
       "im.putdata([(x * 2, y * 4, 128, 255 if x < 50 else 0) for y in range(60) "
       "for x in range(100)]); im.save('in.png')\"",
       "--background 00ff00", 30, 100, 60, "rgba"},
      {"PaletteWithTransparencyPillow",
       "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('P', (64, 64)); "
       "im.putpalette([0, 0, 0, 255, 0, 0, 0, 0, 255] + [0] * 759); "
       "im.putdata([(x // 16 + y // 16) % 3 for y in range(64) for x in range(64)]); "
       "im.save('in.png', transparency=0)\"",
       "--background 00ff00", INFINITY, 64, 64, "rgba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.command);
    const authoring::Run made = Flicmake(c.args + " -o out.flc in.png");
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(PaletteChunks(File("out.flc")), 1);
    // Against the picture as ffmpeg reads it (flattened onto the background here).
    const Quality q =
        QualityOf(dir_.path(), File("out.flc"), "-i in.png", c.width, c.height, c.format);
    EXPECT_GE(q.psnr, c.psnr);
    ExpectReported(made.out, q);
    if (!c.args.empty()) {
      // The transparent pixels show the background: flicdump's picture of the frame has
      // green at its right edge.
      Make("rm -rf png && '" BIN_DIR "/flicdump' --png png out.flc > /dev/null");
      const authoring::Run pixel = Shell("convert " + Quote(File("png/frame0001.png")) +
                                         " -format '%[pixel:p{63,0}]' info:");
      EXPECT_NE(pixel.out.find("(0,255,0)"), std::string::npos) << pixel.out;
    }
  }
}

// Frames written by Pillow with one set of colours, each in another palette order (as
// image editors write them), become one palette without loss: every frame shows exactly
// the colours of its picture (ImageMagick compares them).
TEST_F(FlicmakeInputs, PalettesInOtherOrdersBecomeOneWithoutLoss) {
  // A disc moving over stripes, 16 colours of 6 bits (shown exactly as they are).
  Make(
      "mkdir frames && /usr/bin/python3 -c \"\nfrom PIL import Image\nimport random\n"
      "random.seed(4)\n"
      "six = lambda v: v << 2 | v >> 4\n"
      "colours = [(six(v), six(63 - v), six(8 * (v % 8))) for v in range(0, 64, 4)]\n"
      "for f in range(8):\n"
      "  order = list(range(16))\n"
      "  random.shuffle(order)\n"
      "  im = Image.new('P', (160, 100))\n"
      "  im.putpalette([c for k in order for c in colours[k]])\n"
      "  where = {k: i for i, k in enumerate(order)}\n"
      "  im.putdata([where[15 if (x - 10 - 15 * f) ** 2 + (y - 50) ** 2 < 300 else (x // 10) % 15]"
      " for y in range(100) for x in range(160)])\n"
      "  im.save('frames/f%d.png' % f)\n\"");
  authoring::Run made = Flicmake("-o one.flc frames");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_NE(made.out.find("mapped onto one without loss"), std::string::npos) << made.out;
  ASSERT_EQ(Flicmake("--keep-palettes -o each.flc frames").status, 0);
  EXPECT_EQ(PaletteChunks(File("one.flc")), 1);
  EXPECT_EQ(PaletteChunks(File("each.flc")), 8);
  EXPECT_LT(ReadBytes(File("one.flc")).size() * 3, ReadBytes(File("each.flc")).size());
  Make("'" BIN_DIR "/flicdump' --png shown one.flc > /dev/null");
  for (int f = 0; f < 8; ++f) {
    const authoring::Run differ =
        Shell("cd " + Quote(dir_.path()) + " && compare -metric AE frames/f" + std::to_string(f) +
              ".png shown/frame000" + std::to_string(f + 1) + ".png null:");
    EXPECT_EQ(differ.out, "0") << "frame " << f + 1;
  }
}

// A clip three times longer than the player's length, as an MP4, an animated GIF and a
// folder of RGB pictures, all made by ffmpeg: each becomes exactly the player's length,
// which flicdump --check and the player accept, with a PSNR above 15 dB against the
// input frames as the screen shows them at their times (the GIF's and the pictures' each
// its own frame of the file, as each lasts the period).
TEST_F(FlicmakeInputs, ClipsLongerThanTheLengthAreFitted) {
  Make("ffmpeg -v error -f lavfi -i testsrc2=size=320x200:rate=25 -t 8 -pix_fmt yuv420p clip.mp4");
  Make("ffmpeg -v error -f lavfi -i testsrc2=size=320x200:rate=25 -t 10 clip.gif");
  Make(
      "mkdir rgb && ffmpeg -v error -f lavfi -i testsrc2=size=320x200:rate=10 -t 14 "
      "-pix_fmt rgb24 rgb/%03d.png");
  const struct {
    const char* input;
    double times;        // the lossless file is at least this many times the player's length
    std::string frames;  // ffmpeg's input arguments for the frames
    double fps;          // shown at the player's pacing (0: each input frame its own frame)
  } cases[] = {{"clip.mp4", 3, "-i clip.mp4", 25},
               {"clip.gif", 2, "-i clip.gif", 0},
               {"rgb", 1.5, "-i rgb/%03d.png", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string out = File(std::string("game-") + c.input + "/gameres/vkr.lib");
    const authoring::Run made = Flicmake("-o " + Quote(out) + " " + c.input);
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_GE(Figure(made.out, "lossless it takes"), c.times * ExpectedAnimationLength) << made.out;
    EXPECT_EQ(ReadBytes(out).size(), ExpectedAnimationLength);
    const Quality q = QualityOf(dir_.path(), out, c.frames, 320, 200, "rgb24", c.fps);
    EXPECT_GE(q.psnr, 15);
    EXPECT_GE(q.ssim, 0.7);
    ExpectReported(made.out, q);
    EXPECT_EQ(Tool("flicdump", "--check " + Quote(out)).status, 0);
  }
  // The player plays the MP4's file to its last frame and ends on the key pressed.
  const std::string game = File("game-clip.mp4");
  const std::string capture = File("capture.txt");
  const authoring::Run played = Shell(
      "cd " + Quote(game) + " && SDL_VIDEODRIVER=dummy VGA_KEYS=100 VGA_CAPTURE=" + Quote(capture) +
      " timeout 60 '" BIN_DIR "/vgaplayer' < /dev/null");
  EXPECT_EQ(played.status, 0) << played.out;
  const std::vector<std::string> frames = DumpedFrames(game + "/gameres/vkr.lib");
  ASSERT_FALSE(frames.empty());
  const std::vector<uint8_t> bytes = ReadBytes(capture);
  const std::string log(bytes.begin(), bytes.end());
  const size_t last = log.rfind(" show ");
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_EQ(log.substr(last + 6, 16), frames.back().substr(0, 16));
}

// A film at 23.976 frames a second and a GIF of 15, its delays whole hundredths (7, 6, 7
// ...), made by ffmpeg of 36 pictures of one colour each: every frame of the file, at the
// player's pacing (the first shown at 0 and again a period later, frame k from k + 1
// periods on, the period flicdump --info's), shows the input frame due at its time (as
// ffprobe gives the times), every input frame is shown, and the file plays as long as the
// input, within a period. Taken at --fps 15, the GIF loses no frame either: each of its
// frames begins up to half a hundredth after the time 1 / 15 s would give it.
TEST_F(FlicmakeInputs, EveryShowingShowsTheFrameDueThen) {
  Make(
      "/usr/bin/python3 -c \"\nfrom PIL import Image\n"
      "for i in range(36):\n"
      "  Image.new('RGB', (64, 40), (i % 6 * 50, i // 6 * 50, 100)).save('f%02d.png' % i)\n\"");
  Make("ffmpeg -v error -framerate 24000/1001 -i f%02d.png -c:v ffv1 -pix_fmt bgr0 film.mkv");
  Make("ffmpeg -v error -framerate 15 -i f%02d.png clip.gif");
  for (const auto& [clip, args] : {std::make_pair("film.mkv", ""), std::make_pair("clip.gif", ""),
                                   std::make_pair("clip.gif", "--fps 15 ")}) {
    SCOPED_TRACE(std::string(args) + clip);
    // The input's times, as ffprobe reads them: each frame's start, and the end of the last.
    const authoring::Run probed = Shell("cd " + Quote(dir_.path()) +
                                        " && ffprobe -v error -select_streams v -show_entries "
                                        "packet=pts_time,duration_time -of csv=p=0 " +
                                        clip + " | sort -n");
    ASSERT_EQ(probed.status, 0) << probed.out;
    std::vector<double> starts;
    double end = 0;
    std::istringstream lines(probed.out);
    for (std::string line; std::getline(lines, line);) {
      double start = 0, lasts = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &start, &lasts), 2) << line;
      starts.push_back(start);
      end = start + lasts;
    }
    ASSERT_EQ(starts.size(), 36u);
    const std::string out = File(std::string(clip) + ".flc");
    const authoring::Run made =
        Flicmake(std::string(args) + "--no-pad -o " + Quote(out) + " " + clip);
    ASSERT_EQ(made.status, 0) << made.out;
    const double period =
        Figure(Tool("flicdump", "--info " + Quote(out)).out, "shown every") / 1000;
    Make("rm -rf shown && '" BIN_DIR "/flicdump' --png shown " + Quote(out) + " > /dev/null");
    const auto shown = RgbFrames(dir_.path(), "-i shown/frame%04d.png", 64, 40);
    const auto input = RgbFrames(dir_.path(), std::string("-i ") + clip, 64, 40);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(input.size(), 36u);
    std::vector<bool> seen(36, false);
    for (size_t k = 0; k < shown.size(); ++k) {
      const double at = k == 0 ? 0 : (k + 1) * period;
      size_t due = 0;
      while (due + 1 < starts.size() && starts[due + 1] <= at + 1e-6) ++due;
      // (the input frame of the nearest colour)
      size_t is = 0;
      int least = 1 << 30;
      for (size_t i = 0; i < input.size(); ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(shown[k][c] - input[i][c]);
        if (d < least) least = d, is = i;
      }
      EXPECT_EQ(is, due) << "frame " << k << " at " << at << " s";
      seen[is] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 36);
    EXPECT_NEAR((shown.size() + 1) * period, end, period) << made.out;
  }
}

// A fitted animation keeps every frame and its time, is exactly as long as asked, shows
// the frame at a cut whole and on time, and on simple content (a ball over a still
// background, then a cut to a box going by under stars) leaves no frame far from its
// picture.
TEST_F(FlicmakeInputs, FittedAnimationsKeepTheirFramesAndCuts) {
  Make(
      "mkdir frames && /usr/bin/python3 -c \"\nfrom PIL import Image, ImageDraw\n"
      "for f in range(50):\n"
      "  im = Image.new('RGB', (160, 100), (110, 170, 235) if f < 25 else (20, 24, 70))\n"
      "  d = ImageDraw.Draw(im)\n"
      "  if f < 25:\n"
      "    d.rectangle([0, 70, 159, 99], fill=(70, 150, 60))\n"
      "    d.ellipse([10 + f * 5, 30 + f % 5 * 4, 30 + f * 5, 50 + f % 5 * 4], fill=(215, 40, "
      "50))\n"
      "  else:\n"
      "    for k in range(10):\n"
      "      d.rectangle([k * 15 + 3, k * 23 % 50, k * 15 + 5, k * 23 % 50 + 2], "
      "fill=(255, 255, 200))\n"
      "    d.rectangle([f * 4 - 90, 60, f * 4 - 40, 85], fill=(240, 190, 20))\n"
      "  im.save('frames/f%02d.png' % f)\n\"");
  ASSERT_EQ(Flicmake("--fps 25 -o plain.flc frames").status, 0);
  const size_t lossless = ReadBytes(File("plain.flc")).size();
  const size_t budget = lossless * 4 / 5;
  const authoring::Run made =
      Flicmake("--fps 25 --fit " + std::to_string(budget) + " -o fitted.flc frames");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(ReadBytes(File("fitted.flc")).size(), budget);
  EXPECT_NE(made.out.find("fitted into"), std::string::npos) << made.out;
  const std::vector<std::string> plain = DumpedFrames(File("plain.flc"));
  const std::vector<std::string> fitted = DumpedFrames(File("fitted.flc"));
  ASSERT_EQ(fitted.size(), 50u);
  EXPECT_EQ(fitted[25], plain[25]);  // the cut: the new scene exactly, on time
  EXPECT_EQ(fitted[0], plain[0]);
  const Quality q = QualityOf(dir_.path(), File("fitted.flc"), "-i frames/f%02d.png", 160, 100);
  EXPECT_GE(q.worst, 20);
  EXPECT_GE(q.psnr, 25);
  ExpectReported(made.out, q);
  EXPECT_NE(Tool("flicdump", "--info " + Quote(File("fitted.flc"))).out.find("warnings  0\n"),
            std::string::npos);
}

// Pictures that move as a whole (boxes panning by) fitted into half their bytes: the fit
// shows, where the picture changes, the picture of a frame near it whole, some of them
// early (held, a picture is best the one of the middle of its frames); the first frame
// shows its own picture.
TEST_F(FlicmakeInputs, PansAreFittedAsPicturesOfNearbyFrames) {
  Make(
      "mkdir frames && /usr/bin/python3 -c \"\nfrom PIL import Image, ImageDraw\n"
      "for f in range(50):\n"
      "  im = Image.new('RGB', (160, 100))\n"
      "  d = ImageDraw.Draw(im)\n"
      "  for k in range(40):\n"
      "    x, y = k * 37 % 200 - f * 3, k * 53 % 90\n"
      "    d.rectangle([x, y, x + 12, y + 9], fill=(k * 50 % 256, k * 90 % 256, 255 - k * 6))\n"
      "  im.save('frames/f%02d.png' % f)\n\"");
  ASSERT_EQ(Flicmake("--fps 25 -o plain.flc frames").status, 0);
  const size_t budget = ReadBytes(File("plain.flc")).size() / 2;
  // On a terminal (script's), so that the progress line is shown: the fit's search takes
  // more tries here than it first counts on, and the line's total grows with them.
  const authoring::Run made = Shell("cd " + Quote(dir_.path()) +
                                    " && script -qec \"'" BIN_DIR "/flicmake' -v --fps 25 --fit " +
                                    std::to_string(budget) + " -o fitted.flc frames\" /dev/null");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(ReadBytes(File("fitted.flc")).size(), budget);
  EXPECT_NE(made.out.find("picture of a frame near them whole"), std::string::npos) << made.out;
  std::smatch tries;
  std::string rest = made.out;
  int lines = 0;
  while (std::regex_search(rest, tries, std::regex("([0-9]+) of ([0-9]+) tries"))) {
    EXPECT_LE(std::stoi(tries[1]), std::stoi(tries[2])) << tries[0];
    ++lines;
    rest = tries.suffix();
  }
  EXPECT_GT(lines, 0) << made.out;
  const std::vector<std::string> plain = DumpedFrames(File("plain.flc"));
  const std::vector<std::string> fitted = DumpedFrames(File("fitted.flc"));
  ASSERT_EQ(fitted.size(), 50u);
  EXPECT_EQ(fitted[0], plain[0]);
  int early = 0;
  for (size_t j = 0; j < fitted.size(); ++j) {
    const auto at = std::find(plain.begin(), plain.end(), fitted[j]);
    if (at == plain.end()) continue;  // (changed in spans)
    const long m = at - plain.begin();
    EXPECT_LE(std::abs(m - static_cast<long>(j)), 6) << "frame " << j << " shows frame " << m;
    early += m > static_cast<long>(j);
  }
  EXPECT_GT(early, 0);
  const Quality q = QualityOf(dir_.path(), File("fitted.flc"), "-i frames/f%02d.png", 160, 100);
  EXPECT_GE(q.psnr, 18);
  ExpectReported(made.out, q);
}

// Text scrolling a line every other frame, fitted into a quarter of its bytes: spans
// would mend each frame in part and leave letters of two lines in one; instead every
// picture on the screen is one of the input's own, of a frame within a second of its
// time, whole, held until the next.
TEST_F(FlicmakeInputs, TextIsFittedAsWholePicturesOfItsTime) {
  Make(
      "mkdir frames && /usr/bin/python3 -c \"\nfrom PIL import Image, ImageDraw, ImageFont\n"
      "import random\nrandom.seed(5)\nfont = ImageFont.load_default()\n"
      "words = 'the quick brown fox jumps over a lazy dog while seven wizards judge'.split()\n"
      "lines = [' '.join(random.choice(words) for _ in range(5)) for _ in range(60)]\n"
      "for f in range(100):\n"
      "  im = Image.new('RGB', (160, 100))\n"
      "  d = ImageDraw.Draw(im)\n"
      "  for k, line in enumerate(lines[:f // 2 + 1][-8:]):\n"
      "    d.text((2, 2 + 12 * k), line, font=font, fill=(255, 255, 255))\n"
      "  im.save('frames/f%03d.png' % f)\n\"");
  ASSERT_EQ(Flicmake("--fps 25 -o plain.flc frames").status, 0);
  const size_t budget = ReadBytes(File("plain.flc")).size() / 4;
  const authoring::Run made =
      Flicmake("--fps 25 --fit " + std::to_string(budget) + " -o fitted.flc frames");
  ASSERT_EQ(made.status, 0) << made.out;
  Make("'" BIN_DIR "/flicdump' --png shown fitted.flc > /dev/null");
  const auto shown = RgbFrames(dir_.path(), "-i shown/frame%04d.png", 160, 100);
  const auto input = RgbFrames(dir_.path(), "-i frames/f%03d.png", 160, 100);
  ASSERT_EQ(shown.size(), input.size());
  size_t pictures = 0;
  for (size_t j = 0; j < shown.size(); ++j) {
    pictures += j == 0 || shown[j] != shown[j - 1];
    bool whole = false;
    for (size_t m = j >= 25 ? j - 25 : 0; m < input.size() && m <= j + 25 && !whole; ++m) {
      whole = shown[j] == input[m];
    }
    EXPECT_TRUE(whole) << "frame " << j << " shows no input frame of its time";
  }
  EXPECT_GE(pictures, 5u) << made.out;
}

// A long clip in few bytes is noted, with the options that take a part of it.
TEST_F(FlicmakeInputs, LongClipsInFewBytesAreNoted) {
  Make("ffmpeg -v error -f lavfi -i testsrc2=size=64x40:rate=25 -t 60 long.mp4");
  const authoring::Run made = Flicmake("--fit 8000 -o long.flc long.mp4");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_NE(made.out.find("flicmake: note: 60 s in 8,000 bytes"), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("--start and --duration"), std::string::npos) << made.out;
  // (1,500 frames holding a picture would take 24,000 bytes: each frame of the file stands
  // for more than one of the video's, and the time is kept)
  EXPECT_EQ(ReadBytes(File("long.flc")).size(), 8000u);
  const std::string info = Tool("flicdump", "--info " + Quote(File("long.flc"))).out;
  const double frames = Figure(info, "frames   "), ms = Figure(info, "shown every");
  EXPECT_NEAR(frames * ms, 60000, 1000) << info;
}

// Under an address-space limit (ulimit -v) a short clip is made as without it, and one
// whose frames would not fit is refused at once with one line whose figures say why: what
// its frames need is more than what the limit leaves free.
TEST_F(FlicmakeInputs, VideosLongerThanTheMemoryHoldsAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than the limit";
#endif
  Make("ffmpeg -v error -f lavfi -i testsrc2=size=320x200:rate=25 -t 2 short.mp4");
  const authoring::Run small = Flicmake("-o short.flc short.mp4", "ulimit -v 1000000 && ");
  EXPECT_EQ(small.status, 0) << small.out;
  EXPECT_TRUE(FileExists(File("short.flc")));

  // (6,000 frames of 320 x 200: their indices alone take 384 MB)
  Make(
      "ffmpeg -v error -f lavfi -i testsrc2=size=320x200:rate=50 -t 120 -c:v mpeg4 -q:v 20 "
      "big.avi");
  const authoring::Run made = Flicmake("-o out.flc big.avi", "ulimit -v 500000 && ");
  EXPECT_EQ(made.status, 1) << made.out;
  EXPECT_EQ(made.out.rfind("flicmake: big.avi: 6,000 frames of 320 x 200 need about ", 0), 0u)
      << made.out;
  EXPECT_NE(made.out.find("of memory free: take fewer with --duration or --fps"), std::string::npos)
      << made.out;
  const double need = Figure(made.out, "need about"), free = Figure(made.out, "more than the");
  EXPECT_GT(need, 384) << made.out;
  EXPECT_LT(free, need) << made.out;
  EXPECT_GT(free, 0) << made.out;
  EXPECT_EQ(std::count(made.out.begin(), made.out.end(), '\n'), 1) << made.out;
  EXPECT_FALSE(FileExists(File("out.flc")));
}

// Pictures larger than the screen: fit keeps all of the picture inside 320 x 200 (a 16:9
// video shows bars above and below), fill fills it, none keeps the size and the player's
// limit applies.
TEST_F(FlicmakeInputs, LargePicturesAreScaledToTheScreen) {
  Make("ffmpeg -v error -f lavfi -i testsrc=size=640x360:rate=5 -t 1 wide.mp4");
  Make("convert -size 640x400 gradient:red-blue big.png");
  const struct {
    const char* name;
    std::string args;
    std::string size;  // the file's picture
    bool barAtTop;     // the first row is the background (black)
  } cases[] = {
      {"VideoFit", "wide.mp4", "320 x 200", true},
      {"VideoFill", "--scale fill wide.mp4", "320 x 200", false},
      {"PictureKeepsItsPixels", "big.png", "320 x 200", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const authoring::Run made = Flicmake("-o out.flc " + c.args);
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(PictureSize(File("out.flc")), c.size);
    Make("rm -rf png && '" BIN_DIR "/flicdump' --png png out.flc > /dev/null");
    const authoring::Run pixel =
        Shell("convert " + Quote(File("png/frame0001.png")) + " -format '%[pixel:p{160,0}]' info:");
    EXPECT_EQ(pixel.out.find("(0,0,0)") != std::string::npos, c.barAtTop) << pixel.out;
  }
  const authoring::Run none = Flicmake("--scale none -o out.flc wide.mp4");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("at most 65,535"), std::string::npos) << none.out;
}

// Bad input: one line naming the input and the reason (the system's or FFmpeg's own),
// status 1, and nothing written: a file that was there is left as it was, and no
// temporary file stays beside it.
TEST_F(FlicmakeInputs, BadInputIsRefusedAndNothingIsWritten) {
  Make("ffmpeg -v error -f lavfi -i testsrc=size=64x40:rate=10 -t 1 good.mp4");
  Make("head -c 3000 good.mp4 > cut.mp4 && echo 'no video here' > text.mp4 && : > empty.mp4");
  Make("convert -size 8x8 xc:red a.png && convert -size 9x8 xc:blue b.png");
  WriteBytes(File("eight.png"),
             authoring::MakePng(4, 4, 3, 8, {0, 1, 2, 7, 0, 1, 2, 7, 0, 1, 2, 7, 0, 1, 2, 7},
                                {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
  Make(
      "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('P', (1, 1)); "
      "im.putpalette([1, 2, 3] * 4); im.save('four.png', bits=2)\"");
  Make("mkdir -p game/gameres && echo keep > game/gameres/vkr.lib && mkdir folder");
  const struct {
    const char* name;
    std::string args;
    std::string message;
  } cases[] = {
      {"CutVideo", "cut.mp4", "cut.mp4: "},
      {"NotAVideo", "text.mp4", "text.mp4: Invalid data found when processing input"},
      {"EmptyFile", "empty.mp4", "empty.mp4: the file is empty"},
      {"MissingFile", "none.mp4", "none.mp4: No such file or directory"},
      {"NoFramesInTheTime", "--start 50 good.mp4", "good.mp4: no frames in the time asked for"},
      {"SizesDiffer", "a.png b.png", "b.png: 9 x 8 pixels, the first frame has 8 x 8"},
      {"PaletteFolder", "--palette folder a.png", "folder: Is a directory"},
      {"PaletteMissing", "--palette none.png a.png", "none.png: No such file or directory"},
      {"PaletteTooShort", "--palette four.png eight.png",
       "eight.png: index 7 has no colour in four.png (4 entries)"},
      {"OwnPaletteTooShort", "eight.png", "eight.png: index 7 has no colour in its palette"},
  };
  const std::vector<uint8_t> kept = ReadBytes(File("game/gameres/vkr.lib"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const authoring::Run made = Flicmake("-o game/gameres/vkr.lib " + c.args);
    EXPECT_EQ(made.status, 1) << made.out;
    EXPECT_EQ(made.out.rfind("flicmake: " + c.message, 0), 0u) << made.out;
    EXPECT_EQ(std::count(made.out.begin(), made.out.end(), '\n'), 1) << made.out;
    EXPECT_TRUE(ReadBytes(File("game/gameres/vkr.lib")) == kept);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(File("game/gameres")),
                            std::filesystem::directory_iterator()),
              1);
  }
  if (geteuid() != 0) {  // root reads every file
    Make("cp a.png locked.png && chmod 000 locked.png");
    const authoring::Run locked = Flicmake("-o out.flc locked.png");
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.out, "flicmake: locked.png: Permission denied\n");
  }
}

// Standard input ("-") as the one input: a picture, raw frames or a video through a pipe,
// or a file redirected to it, make the same file as the input named; messages and frames
// name it "standard input". A terminal and "-" among other inputs are refused.
TEST_F(FlicmakeInputs, TakesStandardInput) {
  Make("ffmpeg -v error -f lavfi -i testsrc2=size=64x40:rate=10 -t 2 clip.mp4");
  Make("convert -size 48x30 gradient:red-blue a.png");
  WriteBytes(File("frames.raw"), std::vector<uint8_t>(2 * (6 * 4 + 768), 7));
  const struct {
    const char* name;
    std::string file, args;
  } cases[] = {
      {"Video", "clip.mp4", ""},
      {"Picture", "a.png", ""},
      {"RawFrames", "frames.raw", "--raw 6x4 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Flicmake(c.args + "-q -o named.flc " + c.file).status, 0);
    const authoring::Run piped = Flicmake(c.args + "-v -o piped.flc -", "cat " + c.file + " | ");
    ASSERT_EQ(piped.status, 0) << piped.out;
    EXPECT_TRUE(ReadBytes(File("piped.flc")) == ReadBytes(File("named.flc")));
    EXPECT_NE(piped.out.find("frame 1 (standard input"), std::string::npos) << piped.out;
    EXPECT_EQ(piped.out.find("/proc/"), std::string::npos) << piped.out;
    ASSERT_EQ(Flicmake(c.args + "-q -o redirected.flc - < " + c.file).status, 0);
    EXPECT_TRUE(ReadBytes(File("redirected.flc")) == ReadBytes(File("named.flc")));
  }
  const authoring::Run text = Flicmake("-o out.flc -", "echo 'no video here' | ");
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "flicmake: standard input: Invalid data found when processing input\n");
  const authoring::Run among = Flicmake("-o out.flc a.png - < a.png");
  EXPECT_EQ(among.status, 2);
  EXPECT_EQ(among.out.rfind("flicmake: - (standard input) must be the only INPUT\n", 0), 0u)
      << among.out;
  const authoring::Run terminal =
      Shell("cd " + Quote(dir_.path()) +
            " && script -qec \"'" BIN_DIR "/flicmake' -o out.flc -\" /dev/null");
  EXPECT_EQ(terminal.status, 1);
  EXPECT_EQ(terminal.out.rfind("flicmake: standard input: is a terminal", 0), 0u) << terminal.out;
  EXPECT_FALSE(FileExists(File("out.flc")));
}

// An input's size is checked before anything is allocated for it: a GIF of 35 bytes whose
// canvas is 16,000 x 16,000 pixels is refused at once, within an address space far smaller
// than its frames would take.
TEST_F(FlicmakeInputs, RefusesInputsTooLargeToReadBeforeReadingThem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than the limit";
#endif
  // GIF89a, a screen of 16,000 x 16,000 without a colour table, one image of 1 x 1 with a
  // table of two colours, its pixel coded in LZW (clear, 0, end).
  const std::vector<uint8_t> gif = {'G',  'I',  'F',  '8',  '9',  'a',  0x80, 0x3e, 0x80,
                                    0x3e, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
                                    0x01, 0x00, 0x01, 0x00, 0x80, 0xff, 0x00, 0x00, 0x00,
                                    0x00, 0xff, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  WriteBytes(File("canvas.gif"), gif);
  const authoring::Run made = Flicmake("-o out.flc canvas.gif", "ulimit -v 400000 && ");
  EXPECT_EQ(made.status, 1) << made.out;
  EXPECT_EQ(made.out,
            "flicmake: canvas.gif: frames of 16,000 x 16,000 pixels, too large to read\n");
  EXPECT_FALSE(FileExists(File("out.flc")));
}

// A length that not even the first picture fits in is refused as soon as that picture is
// encoded, before the fit's search begins (a progress line of it would show on the
// terminal).
TEST_F(FlicmakeInputs, ALengthTooShortForTheFirstPictureIsRefusedAtOnce) {
  Make("ffmpeg -v error -f lavfi -i testsrc2=size=160x100:rate=25 -t 4 clip.mp4");
  const authoring::Run made =
      Shell("cd " + Quote(dir_.path()) +
            " && script -qec \"'" BIN_DIR "/flicmake' --fit 300 -o out.flc clip.mp4\" /dev/null");
  EXPECT_EQ(made.status, 1) << made.out;
  EXPECT_NE(made.out.find("even as its first picture alone, more than 300; nothing was written"),
            std::string::npos)
      << made.out;
  EXPECT_EQ(made.out.find("fitting into"), std::string::npos) << made.out;
  EXPECT_FALSE(FileExists(File("out.flc")));
}

// --version and --help on standard output with status 0; an unknown option named, with
// the usage, on standard error with status 2; -o - writes the file to standard output;
// the progress line only on a terminal, and not with --quiet.
TEST_F(FlicmakeInputs, CommandLineConventions) {
  Make(
      "convert -size 32x20 gradient:red-blue a.png && convert -size 32x20 gradient:blue-red b.png");
  const std::string flicmake = "'" BIN_DIR "/flicmake'";
  const CommandResult version = RunCommand(flicmake + " --version 2>/dev/null");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("flicmake [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
  const CommandResult help = RunCommand(flicmake + " --help 2>/dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: flicmake", 0), 0u);
  const CommandResult unknown = RunCommand(flicmake + " -x -o a.flc a.png 2>&1 >/dev/null");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out.rfind("flicmake: unknown option -x\nUsage: flicmake", 0), 0u)
      << unknown.out;
  EXPECT_EQ(RunCommand(flicmake + " -x -o a.flc a.png 2>/dev/null").out, "");

  // GNU forms: --opt=value, a value joined to its short option, grouped short options
  // ending in one that takes a value; options after the inputs.
  const authoring::Run gnu = Flicmake("-qj2 --speed=100 a.png -vqo gnu.flc b.png");
  EXPECT_EQ(gnu.status, 0) << gnu.out;
  EXPECT_EQ(gnu.out, "");  // -v then -q: the last one wins
  EXPECT_NE(Tool("flicdump", "--info " + Quote(File("gnu.flc"))).out.find("speed     100 ms"),
            std::string::npos);
  const authoring::Run verbose = Flicmake("-q -v --output=v.flc a.png b.png");
  EXPECT_NE(verbose.out.find("frame 2 (b.png)"), std::string::npos) << verbose.out;

  Make(flicmake + " -q -o file.flc a.png b.png");
  ASSERT_EQ(RunCommand("cd " + Quote(dir_.path()) + " && " + flicmake +
                       " -o - a.png b.png > piped.flc 2> summary.txt")
                .status,
            0);
  EXPECT_TRUE(ReadBytes(File("piped.flc")) == ReadBytes(File("file.flc")));
  EXPECT_FALSE(ReadBytes(File("summary.txt")).empty());  // the summary goes to stderr then

  // A terminal for stderr (script's), and none.
  const authoring::Run terminal = Shell("cd " + Quote(dir_.path()) + " && script -qec \"" +
                                        flicmake + " -o t.flc a.png b.png\" /dev/null");
  EXPECT_NE(terminal.out.find("flicmake: encoding"), std::string::npos) << terminal.out;
  const authoring::Run quiet = Shell("cd " + Quote(dir_.path()) + " && script -qec \"" + flicmake +
                                     " -q -o t.flc a.png b.png\" /dev/null");
  EXPECT_EQ(quiet.out, "") << quiet.out;
  EXPECT_EQ(Flicmake("-o t.flc a.png b.png").out.find("flicmake: encoding"), std::string::npos);
}

// Pictures that change in one place only: with the ordered dither, the pixels that do not
// change keep their index, so every frame after the first is a small delta.
TEST_F(FlicmakeInputs, UnchangedPixelsStayUnchanged) {
  Make(
      "mkdir frames && for f in 1 2 3 4 5 6; do convert -size 320x200 gradient:orange-purple "
      "-fill white -draw \"circle $((f * 40)),100 $((f * 40 + 12)),100\" frames/$f.png; done");
  ASSERT_EQ(Flicmake("--dither ordered -o out.flc frames").status, 0);
  const std::string info = Tool("flicdump", "--info --frames " + Quote(File("out.flc"))).out;
  std::smatch m;
  std::string rest = info;
  int frames = 0;
  while (std::regex_search(rest, m, std::regex("frame ([0-9]+) at [0-9]+: ([0-9]+) bytes"))) {
    if (std::stoi(m[1]) > 1) {
      EXPECT_LT(std::stoi(m[2]), 4000) << m[0];
    }
    ++frames;
    rest = m.suffix();
  }
  EXPECT_EQ(frames, 6);
}

}  // namespace
