// The encoder library (lib/flicmake/flicmake.h) as a program calls it, in-process: settings
// in, a result out (the file decoded again by the player's reader must show the pictures
// given), failures as values that leave the result alone, progress reported one phase
// after another with counts that make sense, and nothing printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "flic/flic_animation.h"
#include "lib/flicinspect/flicinspect.h"
#include "lib/flicmake/flicmake.h"
#include "player/player.h"
#include "tests/test_support.h"
#include "tests/tools/authoring_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What one frame shows: a palette index for each pixel, with the whole palette in force at that
// frame.
struct Frame {
  Bytes pixels;
  Bytes palette;  // 768 components 0-63
};

// The frames the player's reader makes of a file.
std::vector<Frame> Decoded(const Bytes& file) {
  std::vector<Frame> frames;
  // Each frame is copied out while the callback runs, as the animation goes on to the next one
  // afterwards. The picture's size is narrowed to 16 bits for the copy. The outcome of Analyse is
  // not looked at, so callers check the number of frames.
  flicinspect::Analyse(file, [&](const flicinspect::FrameInfo&, const FlicAnimation& a) {
    Frame f{Bytes(a.PictureBytes()), Bytes(a.palette, a.palette + 768)};
    FarCopyToNear(f.pixels.data(), a.frameBuffer, static_cast<uint16_t>(f.pixels.size()));
    frames.push_back(f);
  });
  return frames;
}

class Library : public ::testing::Test {
 protected:
  void SetUp() override { EnsureProgramStarted(); }

  // count indexed pictures of width x height (a ball moving over stripes, one palette)
  // written as dir/fN.png; their frames as the file must show them.
  std::vector<Frame> WritePictures(int count, uint32_t width, uint32_t height) {
    // The PNG gets 8-bit components and the file must show 6-bit ones. Shifting by 2 makes the way
    // back exact: entry 10 is (70 + 3) % 64 = 9 and is stored as 36.
    Bytes palette8(768), palette6(768);
    for (int i = 0; i < 768; ++i) {
      palette6[i] = static_cast<uint8_t>((i * 7 + i / 3) % 64);
      palette8[i] = static_cast<uint8_t>(palette6[i] << 2);
    }
    std::vector<Frame> frames;
    for (int f = 0; f < count; ++f) {
      Bytes pixels(size_t{width} * height);
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          // The ball's centre is at x = 4 * f + 4, y = 8, so it moves 4 pixels a frame. Pixels at
          // a squared distance below 20 get index 200; the others form stripes 3 pixels wide with
          // indices 0 to 6.
          const int dx = static_cast<int>(x) - 4 * f - 4, dy = static_cast<int>(y) - 8;
          pixels[y * width + x] = static_cast<uint8_t>(dx * dx + dy * dy < 20 ? 200 : x / 3 % 7);
        }
      }
      // Names count from 1, as Files() does. Colour type 3 is an indexed PNG, which carries the
      // palette.
      WriteBytes(dir_.File("f" + std::to_string(f + 1) + ".png"),
                 authoring::MakePng(width, height, 3, 8, pixels, palette8));
      frames.push_back({pixels, palette6});
    }
    return frames;
  }

  // count RGB pictures of noise that no palette holds exactly, as dir/rN.png.
  void WriteNoise(int count, uint32_t width, uint32_t height) {
    // The fixed seed gives the same noise on every run. A picture of 48 x 30 has 1440 random
    // colours, far more than the 256 entries of a palette, so quantising has to lose something.
    std::mt19937 rng(3);
    for (int f = 0; f < count; ++f) {
      Bytes rgb(size_t{width} * height * 3);
      for (uint8_t& v : rgb) v = static_cast<uint8_t>(rng());
      WriteBytes(dir_.File("r" + std::to_string(f + 1) + ".png"),
                 authoring::MakePng(width, height, 2, 8, rgb, {}));
    }
  }

  // Only builds the paths; the pictures must have been written with the same prefix and at least
  // this count.
  std::vector<std::string> Files(const char* prefix, int count) const {
    std::vector<std::string> files;
    for (int f = 1; f <= count; ++f)
      files.push_back(dir_.File(prefix + std::to_string(f) + ".png"));
    return files;
  }

  TempDir dir_;
};

TEST_F(Library, MakesTheFileTheSettingsAsk) {
  const std::vector<Frame> frames = WritePictures(3, 32, 20);
  // The name of the output alone selects the kind in the .fli row, and the fixed length and the
  // note in the vkr.lib row. Checks are made on the bytes in the result, not on a file at that
  // path.
  const struct {
    const char* name;
    std::string output;
    std::optional<uint32_t> padTo;
    flicenc::FileKind kind;
    size_t length;  // 0: the animation's own
    std::string note;
  } cases[] = {
      {"Flc", dir_.File("a.flc"), {}, flicenc::FileKind::Flc, 0, ""},
      {"FliByItsName", dir_.File("a.fli"), {}, flicenc::FileKind::Fli, 0, ""},
      {"PaddedTo", dir_.File("b.flc"), 5000, flicenc::FileKind::Flc, 5000, ""},
      {"ThePlayersFile",
       dir_.File("game/gameres/vkr.lib"),
       {},
       flicenc::FileKind::Flc,
       ExpectedAnimationLength,
       "the player's screen is 320 x 200; a 32 x 20 picture is shown at its top left, the rest "
       "black"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flicmake::Settings settings;
    settings.inputs = Files("f", 3);
    settings.output = c.output;
    settings.padTo = c.padTo;
    flicmake::Result r;
    const lib::Error e = flicmake::Make(settings, &r);
    ASSERT_FALSE(e) << e.message;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.height, 20);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.input.frames, 3u);
    for (size_t j = 0; j < 3; ++j) EXPECT_EQ(r.frames[j].shows, settings.inputs[j]);
    EXPECT_EQ(r.file.size(), c.length != 0 ? c.length : r.animationBytes);
    // What follows the animation must be zeros up to the padded length. Without padding the two
    // sizes agree and the loop has nothing to do.
    for (size_t i = r.animationBytes; i < r.file.size(); ++i) ASSERT_EQ(r.file[i], 0) << i;
    // The file is decoded with its padding, so the count of 3 also shows that the padding is not
    // taken for frames.
    const std::vector<Frame> shown = Decoded(r.file);
    ASSERT_EQ(shown.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
      EXPECT_TRUE(shown[j].pixels == frames[j].pixels) << "frame " << j + 1;
      EXPECT_TRUE(shown[j].palette == frames[j].palette) << "frame " << j + 1;
    }
    EXPECT_FALSE(r.fit.fitted);
    EXPECT_FALSE(r.quality);  // indexed pictures, shown as they are
    // The whole list is compared, so a note that was not expected fails the test too.
    EXPECT_EQ(r.notes, c.note.empty() ? std::vector<std::string>{} : std::vector{c.note});
  }
}

// Pictures that need more bytes than given are fitted into them, and measured.
TEST_F(Library, FitsAndMeasures) {
  WriteNoise(4, 48, 30);
  flicmake::Settings settings;
  settings.inputs = Files("r", 4);
  settings.output = dir_.File("noise.flc");
  flicmake::Result lossless;
  ASSERT_FALSE(flicmake::Make(settings, &lossless));
  // The bounds are wide on purpose of the check: they only tell a sensible measurement from one
  // that is absent, zero or that of identical pictures.
  ASSERT_TRUE(lossless.quality);  // quantised: the quality against the input
  EXPECT_GT(lossless.quality->psnr, 10);
  EXPECT_LT(lossless.quality->psnr, 60);

  // Half the size of the unfitted file, so that fitting cannot be avoided.
  settings.fit = static_cast<uint32_t>(lossless.file.size() / 2);
  Bytes onOneThread;
  // One thread comes first because its file is the reference; in that round the comparison below
  // is with itself.
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    settings.threads = threads;
    flicmake::Result r;
    const lib::Error e = flicmake::Make(settings, &r);
    ASSERT_FALSE(e) << e.message;
    EXPECT_EQ(r.threads, threads);
    EXPECT_TRUE(r.fit.fitted);
    EXPECT_EQ(r.fit.budget, *settings.fit);
    // The size before fitting is reported and must agree with the separate run above.
    EXPECT_EQ(r.fit.lossless, lossless.file.size());
    // The file is filled up to the budget, while the animation in it may end earlier.
    EXPECT_EQ(r.file.size(), *settings.fit);
    EXPECT_LE(r.animationBytes, *settings.fit);
    ASSERT_TRUE(r.quality);
    EXPECT_LT(r.quality->psnr, lossless.quality->psnr);
    EXPECT_EQ(Decoded(r.file).size(), 4u);
    if (threads == 1) onOneThread = r.file;
    EXPECT_TRUE(r.file == onOneThread);  // the same bytes on any number of threads
  }
  settings.measure = false;
  flicmake::Result unmeasured;
  ASSERT_FALSE(flicmake::Make(settings, &unmeasured));
  EXPECT_FALSE(unmeasured.quality);
}

// A failure is a status and a message, and the result is left as it was.
TEST_F(Library, FailuresAreValues) {
  WritePictures(2, 32, 20);
  // Raw input of 2 x 2: 4 pixels followed by a palette of 768 components, as the case that reads
  // it with raw set to (2, 2) needs.
  WriteBytes(dir_.File("same.raw"), Bytes(4 + 768, 1));
  const std::string a = dir_.File("f1.png");
  const struct {
    const char* name;
    // A function without captures, so the path of a good input is handed to it. Each case starts
    // from working settings and spoils only what it tests.
    void (*change)(flicmake::Settings&, const std::string& a);
    // 2 where the settings themselves are refused, 1 where an input is missing or the animation
    // does not fit its space.
    int status;
    std::string message;  // in the message
  } cases[] = {
      {"MissingInput", [](flicmake::Settings& s, const std::string&) { s.inputs = {"none.png"}; },
       1, "none.png: No such file or directory"},
      {"NoInput", [](flicmake::Settings& s, const std::string&) { s.inputs.clear(); }, 2,
       "no INPUT"},
      {"FitWithoutPadding",
       [](flicmake::Settings& s, const std::string&) {
         s.fit = 5000;
         s.noPad = true;
       },
       2, "--fit excludes"},
      {"FitBelowTheHeader", [](flicmake::Settings& s, const std::string&) { s.fit = 100; }, 2,
       "--fit is below the 128-byte header"},
      {"RawOfNoPixels",
       [](flicmake::Settings& s, const std::string&) { s.raw = std::make_pair(0, 5); }, 2,
       "--raw 0x5: the player holds pictures of 1 to 65,535 pixels"},
      {"FliTooSlow",
       [](flicmake::Settings& s, const std::string&) {
         s.output = "slow.fli";
         s.speed = 5000;
       },
       2, "--speed 5000 is too slow"},
      {"OutputIsAnInputByAnotherName",
       [](flicmake::Settings& s, const std::string& in) {
         // The output differs from the input as text but leads to the same file through "/./", so
         // comparing the names would not find the clash.
         const std::string dir = in.substr(0, in.rfind('/'));
         s.raw = std::make_pair(2, 2);
         s.inputs = {dir + "/same.raw"};
         s.output = dir + "/./same.raw";
       },
       2, "/./same.raw is also an input"},
      {"OutputNamedAsAPicture", [](flicmake::Settings& s, const std::string& in) { s.output = in; },
       2, "the file made is an FLC or FLI animation, not PNG"},
      {"LongerThanThePadding", [](flicmake::Settings& s, const std::string&) { s.padTo = 200; }, 1,
       "the animation takes"},
      {"NotEvenTheFirstPicture", [](flicmake::Settings& s, const std::string&) { s.fit = 300; }, 1,
       "the animation takes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flicmake::Settings settings;
    settings.inputs = {a, dir_.File("f2.png")};
    settings.output = dir_.File("out.flc");
    c.change(settings, a);
    flicmake::Result r;
    // A mark that Make must leave in place when it fails, just as it must leave the file empty.
    r.width = 77;
    const lib::Error e = flicmake::Make(settings, &r);
    EXPECT_EQ(e.status, c.status) << e.message;
    EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
    // The message has to be a single line, so that a caller can print it as it stands.
    EXPECT_EQ(e.message.find('\n'), std::string::npos) << e.message;
    EXPECT_EQ(r.width, 77);
    EXPECT_TRUE(r.file.empty());
  }
}

// Every phase reports when it begins (done 0), as it goes (done growing, never past the
// total) and when it ends, one report at a time though many threads work, and the next
// phase begins after that.
TEST_F(Library, ReportsProgressPhaseByPhase) {
  WriteNoise(6, 64, 40);
  struct Seen {
    std::vector<flicmake::Progress> reports;
    // Counts the callbacks under way. It is atomic because reports may come from different
    // threads; fetch_add returns the count before, so anything but 0 means that another report had
    // not finished.
    std::atomic<int> inside{0};
    bool overlapped = false;
  } seen;
  flicmake::Settings settings;
  settings.inputs = Files("r", 6);
  settings.output = dir_.File("noise.flc");
  // This number also appears in the phase name "fitting into 9,000 bytes" expected below; the two
  // change together.
  settings.fit = 9000;
  settings.threads = 4;
  settings.progress = [&seen](const flicmake::Progress& p) {
    if (seen.inside.fetch_add(1) != 0) seen.overlapped = true;
    seen.reports.push_back(p);
    seen.inside.fetch_sub(1);
  };
  flicmake::Result r;
  const lib::Error e = flicmake::Make(settings, &r);
  ASSERT_FALSE(e) << e.message;
  EXPECT_FALSE(seen.overlapped);
  std::vector<std::string> phases;
  // Each turn takes the reports of one phase: the first must be at 0 and not ended, and the inner
  // loop then moves i past the one that ends it.
  for (size_t i = 0; i < seen.reports.size();) {
    const flicmake::Progress& first = seen.reports[i];
    SCOPED_TRACE(first.phase);
    EXPECT_EQ(first.done, 0u);
    EXPECT_FALSE(first.ended);
    phases.push_back(first.phase);
    size_t done = 0;
    for (++i; i < seen.reports.size(); ++i) {
      const flicmake::Progress& p = seen.reports[i];
      // A report of another phase before the end of this one stops the test, which is how phases
      // that overlap are found.
      ASSERT_EQ(p.phase, first.phase);
      EXPECT_GE(p.done, done);
      EXPECT_LE(p.done, p.total);
      EXPECT_STREQ(p.unit, first.unit);
      done = p.done;
      if (p.ended) {
        EXPECT_EQ(p.done, p.total);  // every step counted
        ++i;
        break;
      }
    }
    // Also catches a phase whose reports ran out without an end, as then the last one seen is not
    // marked ended.
    ASSERT_TRUE(seen.reports[i - 1].ended);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"reading pictures", "quantising colours", "encoding",
                                              "fitting into 9,000 bytes", "checking",
                                              "measuring the quality"}));
}

// Nothing goes to standard output or standard error, not even FFmpeg's own complaints
// about a video cut short.
TEST_F(Library, PrintsNothing) {
  WritePictures(2, 32, 20);
  // Makes a clip of one second and a copy cut to its first 3000 bytes. It needs ffmpeg on the path
  // and runs before the redirection, so its own output is not captured.
  ASSERT_EQ(RunCommand("cd '" + dir_.path() +
                       "' && ffmpeg -v error -f lavfi -i testsrc=size=64x40:rate=10 -t 1 "
                       "good.mp4 && head -c 3000 good.mp4 > cut.mp4")
                .status,
            0);
  const std::string captured = dir_.File("captured.txt");
  // Text still buffered from before would otherwise be written into the captured file later.
  std::fflush(stdout);
  std::fflush(stderr);
  // Redirecting descriptors 1 and 2 catches library code that writes without going through this
  // program's streams. The duplicates keep the real ones for restoring.
  const int out = dup(1), err = dup(2);
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  // Both descriptors share one open file and its position, so neither overwrites the other's text;
  // closing the original does not affect them.
  dup2(file, 1);
  dup2(file, 2);
  close(file);
  std::vector<lib::Error> errors;
  for (const std::vector<std::string>& inputs :
       {Files("f", 2), {dir_.File("good.mp4")}, {dir_.File("cut.mp4")}}) {
    flicmake::Settings settings;
    settings.inputs = inputs;
    settings.output = dir_.File("out.flc");
    flicmake::Result r;
    // Only collected here and checked after the restoration, since a failure message printed now
    // would land in the captured file.
    errors.push_back(flicmake::Make(settings, &r));
  }
  // Flushed while the file is still in place; otherwise buffered output would go to the real
  // streams and the capture would wrongly look empty.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  EXPECT_FALSE(errors[0]);
  EXPECT_FALSE(errors[1]) << errors[1].message;
  // The cut clip must fail with a status, and the capture must be empty even so.
  EXPECT_EQ(errors[2].status, 1);
  EXPECT_TRUE(ReadBytes(captured).empty());
}

}  // namespace
