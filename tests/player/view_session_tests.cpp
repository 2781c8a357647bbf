// The viewer's session (lib/viewer, flicview's and the web page's) against the scripted
// clock and keys: it paces and shows a file as the player does, and its keys do what
// they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/animation_file/animation_file.h"
#include "lib/viewer/view_session.h"
#include "platform/hosted/fnv1a.h"
#include "platform/hosted/xms_host.h"
#include "player/player.h"
#include "tests/flic_builder.h"
#include "tests/player/scripted_platform.h"
#include "tests/test_support.h"

namespace {

using scripted::Event;
using scripted::ScriptedKey;

constexpr uint32_t Start = 100000;
constexpr uint8_t Esc = 27;
constexpr uint8_t ScanRight = 0x4D, ScanLeft = 0x4B;

Chunk Picture(uint8_t v) { return Chunk{16, Bytes().Fill(64000, v), std::nullopt}; }
// All 256 colours v (components of 8 bits in an FLC file, so v x 4 is stored).
Chunk Colours(uint8_t v) {
  return Chunk{4, PalettePayload({{0, 0, Bytes().Fill(768, static_cast<uint8_t>(v * 4))}}),
               std::nullopt};
}

// What the viewer's shell is told, in order, with the showings made before each line.
struct Told {
  std::string text;
  size_t shows;
};

class ScriptedShell : public viewer::Shell {
 public:
  bool KeyWaiting() override { return scripted::KeyWaiting(); }
  void Idle() override { scripted::Wait(1); }
  void State(const viewer::View& view) override { states.push_back(viewer::Describe(view)); }
  void Tell(const std::string& text) override {
    tells.push_back(Told{text, scripted::EventsOf(Event::Show).size()});
  }
  void ToggleFullscreen() override { ++fullscreen; }

  std::vector<std::string> states;
  std::vector<Told> tells;
  int fullscreen = 0;
};

// What a showing shows: the picture and the colours in the registers.
struct Shown {
  uint64_t picture, colours;
  bool operator==(const Shown& o) const { return picture == o.picture && colours == o.colours; }
};
void PrintTo(const Shown& s, std::ostream* os) { *os << std::hex << s.picture << "/" << s.colours; }

std::vector<Shown> Showings() {
  std::vector<Shown> out;
  for (const Event& e : scripted::EventsOf(Event::Show)) out.push_back({e.pictureHash, e.dacHash});
  return out;
}

class ViewSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureProgramStarted();
    platform::HostXmsConfigure(false, 0, 0);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::filesystem::create_directory("gameres");
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  // Four frames at 100 ms (threshold 10): the first without colours, the second with
  // them, the others without.
  static FlicBuilder FourFrames() {
    FlicBuilder f(0xAF12, 320, 200, 4, 100);
    f.Frame({Picture(1)}).Frame({Colours(20), Picture(2)}).Frame({Picture(3)}).Frame({Picture(4)});
    return f;
  }

  // Views the file with the scripted keys (an Esc long after the rest, so that no run
  // goes on for ever); what Run gave.
  viewer::Session::End View(const FlicBuilder& flic, std::vector<ScriptedKey> keys,
                            viewer::Options options = {},
                            std::vector<flicinspect::Loss> losses = {}) {
    flic.WriteTo("view.flc");
    AnimationFile file;
    const lib::Error e = file.Open("view.flc");
    EXPECT_FALSE(e) << e.message;
    keys.push_back({Start + 100000, Esc});
    scripted::Reset(Start, 1, keys);
    viewer::Session session(shell, file, "view.flc", losses, options);
    return session.Run();
  }

  static uint64_t Black() {
    const uint8_t black[768] = {};
    return Fnv1a64(black, sizeof black);
  }
  static uint64_t PictureOf(uint8_t v) {
    std::vector<uint8_t> screen(64000, v);
    return Fnv1a64(screen.data(), screen.size());
  }
  static uint64_t ColoursOf(uint8_t v) {
    std::vector<uint8_t> dac(768, static_cast<uint8_t>(v));
    return Fnv1a64(dac.data(), dac.size());
  }

  ScriptedShell shell;
  TempDir dir_;
  std::filesystem::path old_;
};

// The same file, played by the player and viewed once: the same showings at the same
// readings of the clock.
TEST_F(ViewSessionTest, ShowsAndPacesAsThePlayerDoes) {
  FlicBuilder f = FourFrames();
  std::vector<uint8_t> bytes = f.bytes();
  bytes.resize(ExpectedAnimationLength, 0);
  WriteBytes("gameres/vkr.lib", bytes);
  scripted::Reset(Start, 1);
  PlayerMain();
  const std::vector<Event> played = scripted::EventsOf(Event::Show);
  ASSERT_EQ(played.size(), 5u);

  EXPECT_EQ(View(f, {}, viewer::Options{false, true}), viewer::Session::End::Done);
  const std::vector<Event> viewed = scripted::EventsOf(Event::Show);
  ASSERT_EQ(viewed.size(), played.size());
  for (size_t i = 0; i < viewed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(viewed[i].clock, played[i].clock);
    EXPECT_EQ(viewed[i].pictureHash, played[i].pictureHash);
    EXPECT_EQ(viewed[i].dacHash, played[i].dacHash);
  }
}

// + and - scale the player's pace: at twice the speed a file of 100 ms frames comes as one
// of 50 ms frames comes in the player, at half the speed as one of 200 ms.
TEST_F(ViewSessionTest, SpeedsScaleThePlayersPace) {
  const struct {
    std::vector<ScriptedKey> keys;  // from 1x: +, + is 2x; -, - is 1/2x
    uint16_t speed;                 // of the file the player paces alike
  } cases[] = {{{{Start, '+'}, {Start, '+'}}, 50}, {{{Start, '-'}, {Start, '-'}}, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    FlicBuilder same(0xAF12, 320, 200, 4, c.speed);
    same.Frame({Picture(1)})
        .Frame({Colours(20), Picture(2)})
        .Frame({Picture(3)})
        .Frame({Picture(4)});
    std::vector<uint8_t> bytes = same.bytes();
    bytes.resize(ExpectedAnimationLength, 0);
    WriteBytes("gameres/vkr.lib", bytes);
    scripted::Reset(Start, 1);
    PlayerMain();
    const std::vector<Event> played = scripted::EventsOf(Event::Show);
    ASSERT_EQ(played.size(), 5u);

    EXPECT_EQ(View(FourFrames(), c.keys, viewer::Options{false, true}), viewer::Session::End::Done);
    const std::vector<Event> viewed = scripted::EventsOf(Event::Show);
    ASSERT_EQ(viewed.size(), played.size());
    for (size_t i = 2; i < viewed.size(); ++i) {
      EXPECT_EQ(viewed[i].clock - viewed[i - 1].clock, played[i].clock - played[i - 1].clock) << i;
    }
  }
}

// Space pauses (the state says so) and goes on; the next frame is due at once then.
TEST_F(ViewSessionTest, SpacePausesAndGoesOn) {
  EXPECT_EQ(
      View(FourFrames(), {{Start + 5, ' '}, {Start + 500, ' '}}, viewer::Options{false, true}),
      viewer::Session::End::Done);
  const std::vector<Event> shows = scripted::EventsOf(Event::Show);
  ASSERT_EQ(shows.size(), 5u);
  EXPECT_EQ(shows[1].clock, Start + 500);
  EXPECT_NE(std::find_if(shell.states.begin(), shell.states.end(),
                         [](const std::string& s) {
                           return s.size() > 9 && s.compare(s.size() - 9, 9, " (paused)") == 0;
                         }),
            shell.states.end());
}

// Esc, q and Q end the session at once.
TEST_F(ViewSessionTest, EscAndQQuit) {
  for (uint8_t key : {Esc, uint8_t{'q'}, uint8_t{'Q'}}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(View(FourFrames(), {{Start + 5, key}}), viewer::Session::End::Quit);
    EXPECT_EQ(scripted::EventsOf(Event::Show).size(), 1u);
  }
}

// The end, without looping, is said in the state, and waits for a key.
TEST_F(ViewSessionTest, TheEndIsToldAndWaitsForAKey) {
  EXPECT_EQ(View(FourFrames(), {}), viewer::Session::End::Quit);
  EXPECT_EQ(scripted::EventsOf(Event::Show).size(), 5u);
  ASSERT_FALSE(shell.states.empty());
  EXPECT_EQ(shell.states.back(), "view.flc - frame 4 of 4 (end)");
}

// L switches looping on: at the end the file starts over as the player starts it, the
// colour registers black again until a frame sets them.
TEST_F(ViewSessionTest, ALoopStartsOverWithBlackColourRegisters) {
  EXPECT_EQ(View(FourFrames(), {{Start + 5, 'l'}, {Start + 200, Esc}}), viewer::Session::End::Quit);
  const Shown first{PictureOf(1), Black()};
  const std::vector<Shown> pass{first,
                                first,
                                {PictureOf(2), ColoursOf(20)},
                                {PictureOf(3), ColoursOf(20)},
                                {PictureOf(4), ColoursOf(20)}};
  std::vector<Shown> twice = pass;
  twice.insert(twice.end(), pass.begin(), pass.end());
  const std::vector<Shown> shown = Showings();
  ASSERT_GE(shown.size(), twice.size());
  EXPECT_EQ(std::vector<Shown>(shown.begin(), shown.begin() + twice.size()), twice);
  EXPECT_NE(std::find(shell.states.begin(), shell.states.end(), "view.flc - frame 1 of 4 (loop)"),
            shell.states.end());
}

// Right and Left step a frame at a time (paused); a frame stepped back to has its own
// colours, black ones for a frame before any colours.
TEST_F(ViewSessionTest, RightAndLeftStepWithEachFramesColours) {
  EXPECT_EQ(View(FourFrames(), {{Start + 5, 0},
                                {Start + 5, ScanRight},
                                {Start + 10, 0},
                                {Start + 10, ScanRight},
                                {Start + 15, 0},
                                {Start + 15, ScanLeft},
                                {Start + 20, 0},
                                {Start + 20, ScanLeft},
                                {Start + 25, Esc}}),
            viewer::Session::End::Quit);
  EXPECT_EQ(Showings(), (std::vector<Shown>{{PictureOf(1), Black()},
                                            {PictureOf(2), ColoursOf(20)},
                                            {PictureOf(3), ColoursOf(20)},
                                            {PictureOf(2), ColoursOf(20)},
                                            {PictureOf(1), Black()}}));
}

// What the reader loses of a frame is told when that frame is decoded: frame 3 at the due
// time that shows frame 2.
TEST_F(ViewSessionTest, ALossIsToldWhenItsFrameIsReached) {
  EXPECT_EQ(View(FourFrames(), {}, viewer::Options{false, true}, {{3, "frame 3 is lost"}}),
            viewer::Session::End::Done);
  ASSERT_EQ(shell.tells.size(), 1u);
  EXPECT_EQ(shell.tells[0].text, "frame 3 is lost");
  EXPECT_EQ(shell.tells[0].shows, 3u);  // the first picture twice, then frame 2
}

}  // namespace
