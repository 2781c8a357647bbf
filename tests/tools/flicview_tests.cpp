// flicview run headless (SDL's dummy driver) with the display capture: it shows the frames
// of any file in order as the player does (the first picture twice), Space pauses and
// goes on, a loop starts over with the first picture, keys jump to frames and change the
// speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/flicenc/flicenc.h"
#include "tests/flic_builder.h"
#include "tests/test_support.h"
#include "tests/tools/authoring_support.h"

namespace {

using authoring::Quote;

struct Show {
  long ms;
  std::string hashes;  // "PICTURE PALETTE"
};

struct Viewing {
  int status;
  std::vector<Show> shows;
  std::vector<std::string> events;      // the event word of every capture line
  std::vector<std::string> fullscreen;  // "on" or "off" for each switch
};

// Runs flicview; after seconds it is interrupted, as from the terminal, which ends it.
Viewing View(const std::string& args, const std::string& env, int seconds = 30) {
  TempDir scratch;
  const std::string capture = scratch.File("capture.txt");
  const authoring::Run run =
      authoring::Shell("SDL_VIDEODRIVER=dummy VGA_CAPTURE=" + Quote(capture) + " " + env +
                       " timeout --preserve-status -s INT " + std::to_string(seconds) +
                       " '" BIN_DIR "/flicview' " + args + " </dev/null");
  Viewing v{run.status, {}, {}, {}};
  std::ifstream in(capture);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long ms = 0;
    std::string event, picture, palette;
    words >> ms >> event >> picture >> palette;
    v.events.push_back(event);
    if (event == "show") v.shows.push_back(Show{ms, picture + " " + palette});
    if (event == "fullscreen") v.fullscreen.push_back(picture);
  }
  return v;
}

std::vector<std::string> Hashes(const std::vector<Show>& shows) {
  std::vector<std::string> out;
  for (const Show& s : shows) out.push_back(s.hashes);
  return out;
}

// A 320 x 200 FLC of frames that differ in picture and palette; its frames as flicdump
// decodes them.
class FlicviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(11);
    flicenc::Encoder encoder(flicenc::FileKind::Flc, 320, 200, 20);
    flicenc::Bytes pixels(320 * 200, 0), palette(768, 0);
    for (int f = 0; f < 6; ++f) {
      for (int i = 0; i < 4000; ++i) pixels[rng() % pixels.size()] = static_cast<uint8_t>(rng());
      palette[3 * f] = static_cast<uint8_t>(10 + f);
      encoder.AddFrame(pixels, palette);
    }
    path_ = dir_.File("six.flc");
    WriteBytes(path_, encoder.Finish());
    frames_ = authoring::DumpedFrames(path_);
    ASSERT_EQ(frames_.size(), 6u);
  }

  // The showings of one pass: the first picture twice, then every frame once.
  std::vector<std::string> OnePass() const {
    std::vector<std::string> pass{frames_[0]};
    pass.insert(pass.end(), frames_.begin(), frames_.end());
    return pass;
  }

  TempDir dir_;
  std::string path_;
  std::vector<std::string> frames_;
};

// The least time between two showings on the real clock, but for one: the player counts
// seconds and hundredths only, so the showing after a minute's end of the time of day comes
// at once, and a run may cross one minute's end.
template <class Shows>
long SlowestPace(const Shows& shows) {
  std::vector<long> intervals;
  for (size_t i = 1; i < shows.size(); ++i) intervals.push_back(shows[i].ms - shows[i - 1].ms);
  std::sort(intervals.begin(), intervals.end());
  return intervals.size() < 2 ? 0 : intervals[1];
}

TEST_F(FlicviewTest, ShowsEveryFrameAsThePlayerDoes) {
  const Viewing v = View("--once " + Quote(path_), "");
  EXPECT_EQ(v.status, 0);
  ASSERT_FALSE(v.events.empty());
  EXPECT_EQ(v.events.front(), "mode");
  EXPECT_EQ(v.events.back(), "mode");
  EXPECT_EQ(Hashes(v.shows), OnePass());
  // 20 ms per frame: a frame is due after 3 hundredths (the pace itself is held to the
  // player's on a scripted clock in view_session_tests).
  EXPECT_GE(SlowestPace(v.shows), 20);
}

TEST_F(FlicviewTest, SpacePausesAndGoesOn) {
  const Viewing v = View("--once " + Quote(path_), "VGA_KEYS=80,1080");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(Hashes(v.shows), OnePass());
  long longest = 0;
  for (size_t i = 1; i < v.shows.size(); ++i) {
    longest = std::max(longest, v.shows[i].ms - v.shows[i - 1].ms);
  }
  EXPECT_GE(longest, 700);
}

TEST_F(FlicviewTest, ALoopStartsOverWithTheFirstPicture) {
  const Viewing v = View("--loop " + Quote(path_), "", 2);
  EXPECT_EQ(v.status, 0);
  std::vector<std::string> twice = OnePass();
  const std::vector<std::string> pass = OnePass();
  twice.insert(twice.end(), pass.begin(), pass.end());
  const std::vector<std::string> shown = Hashes(v.shows);
  ASSERT_GE(shown.size(), twice.size());
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + twice.size()), twice);
}

// Right right after the start shows the second frame (the first is on the screen already),
// Left goes back a frame at a time and stops at the first, F and F11 switch full screen.
TEST_F(FlicviewTest, KeysStepBothWaysAndSwitchFullscreen) {
  const Viewing v = View(Quote(path_),
                         "VGA_KEYS=0:right,200:right,400:left,600:left,800:left,1000:f,1200:f11,"
                         "1400:esc");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(Hashes(v.shows),
            (std::vector<std::string>{frames_[0], frames_[1], frames_[2], frames_[1], frames_[0]}));
  EXPECT_EQ(v.fullscreen, (std::vector<std::string>{"on", "off"}));
  EXPECT_EQ(std::count(v.events.begin(), v.events.end(), "key"), 8);
}

// Home, End and a number with Enter jump to frames, paused or not; a number past the last
// frame shows the last, Backspace takes a digit back, Esc drops a number being typed (and
// only then quits).
TEST_F(FlicviewTest, KeysJumpToFrames) {
  const Viewing v =
      View(Quote(path_),
           "VGA_KEYS=0:space,100:end,200:home,300:4,350:enter,400:9,450:9,500:enter,"
           "600:2,650:backspace,700:3,750:enter,800:5,850:esc,900:enter,950:right,1000:esc");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(Hashes(v.shows),
            (std::vector<std::string>{frames_[0], frames_[5], frames_[0], frames_[3], frames_[5],
                                      frames_[2], frames_[3]}));
}

// - three times: a quarter of the file's speed, each frame's threshold four times as long
// (20 ms a frame: more than 8 hundredths instead of 2).
TEST_F(FlicviewTest, MinusSlowsThePace) {
  const Viewing slow = View("--once " + Quote(path_), "VGA_KEYS=0:-,0:-,0:-");
  EXPECT_EQ(slow.status, 0);
  EXPECT_EQ(Hashes(slow.shows), OnePass());
  EXPECT_GE(SlowestPace(slow.shows), 80);
}

// What the reader loses is told on stderr once, when the viewer first reaches it: a loop
// does not tell it again. A file in which no frame the reader reads holds a picture is
// refused with the cause, when a frame was lost.
TEST(FlicviewLosses, TellsEachLossOnceAndWhyNoPictureCame) {
  TempDir dir;
  const Chunk picture{16, Bytes().Fill(8, 1), {}};
  FlicBuilder lastLost(0xAF12, 4, 2, 3, 20);
  lastLost.Frame({picture}).Frame({Chunk{16, Bytes().Fill(8, 2), {}}});
  const size_t lastAt = lastLost.bytes().size();
  lastLost.FrameRaw(16 + 14 + 10, 0xF1FA, 1, picture.Encode());
  FlicBuilder onlyLost(0xAF12, 4, 2, 1, 20);
  onlyLost.FrameRaw(16 + 14 + 10, 0xF1FA, 1, picture.Encode());
  FlicBuilder blackOnly(0xAF12, 4, 2, 1, 20);
  blackOnly.Frame({Chunk{13, {}, {}}});
  const struct {
    std::string name, args;
    FlicBuilder file;
    int status;
    std::string line;  // after "flicview: PATH: "
  } cases[] = {
      {"LastFrameLost", "--loop ", lastLost, 0,
       "frame 3 of 3 at offset " + std::to_string(lastAt) + " runs past the end of the file"},
      {"OnlyFrameLost", "--once ", onlyLost, 1,
       "no frame it reads holds a picture: frame 1 of 1 at offset 128 runs past the end of the "
       "file"},
      {"NoPicture", "--once ", blackOnly, 1, "no frame holds a picture (a byte-run, copy or delta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name + ".flc");
    c.file.WriteTo(path);
    const authoring::Run r = authoring::Errors(
        "SDL_VIDEODRIVER=dummy timeout --preserve-status -s INT 2 '" BIN_DIR "/flicview' " +
        c.args + Quote(path) + " </dev/null");
    EXPECT_EQ(r.status, c.status);
    const std::string head = "flicview: " + path + ": " + c.line;
    EXPECT_EQ(r.out.compare(0, head.size(), head), 0) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  }
}

}  // namespace
