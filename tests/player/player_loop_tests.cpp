// The player's validation and playback loop against the scripted clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "platform/hosted/xms_host.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "tests/flic_builder.h"
#include "tests/player/scripted_platform.h"
#include "tests/test_support.h"

namespace {

using scripted::Event;

// 64,000 bytes is one whole 320 by 200 picture, one byte a pixel. A different v gives a different
// picture, so the hashes of two showings tell whether the frame changed.
Chunk Picture(uint8_t v) { return Chunk{16, Bytes().Fill(64000, v), std::nullopt}; }
// Skips no entries and sets two colours of three bytes each: entry 0 to black and entry 1 to 252,
// 128, 4.
Chunk Palette() {
  return Chunk{4, PalettePayload({{0, 2, Bytes{0, 0, 0, 252, 128, 4}}}), std::nullopt};
}

// Each test builds an animation, writes it with Install, plays it with Run, then checks the events
// the scripted platform recorded. Install comes before Run because the player opens the file by
// its path in the current folder.
class PlayerLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureProgramStarted();
    platform::HostXmsConfigure(false, 0, 0);  // every file from disk unless a test says so
    std::filesystem::create_directory(dir.File("gameres"));
    // Read before the folder changes, so that TearDown can go back to it.
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  // Leaves the scratch folder while it still exists: dir is destroyed only after TearDown.
  void TearDown() override { std::filesystem::current_path(old); }

  // Writes the animation file, padded (or cut) to the given length.
  void Install(const FlicBuilder& flic, int64_t lengthDelta = 0) {
    // The builder's bytes come first and zeros fill the rest. The player accepts only the expected
    // length, so a delta of +1 or -1 makes an otherwise good file fail.
    std::vector<uint8_t> bytes = flic.bytes();
    bytes.resize(static_cast<size_t>(int64_t{ExpectedAnimationLength} + lengthDelta), 0);
    WriteBytes("gameres/vkr.lib", bytes);
  }
  // Runs the entry point from the given clock reading.
  void Run(uint32_t start = 100000, uint32_t callsPerTick = 1) {
    // Starts the record afresh, so a test that calls Run in a loop sees the events of its latest
    // run only.
    scripted::Reset(start, callsPerTick);
    PlayerMain();
    for (const FileSlot& s : Files().slots) ASSERT_TRUE(IsFree(s)) << "the file was left open";
  }
  // Takes the speed before the frame count, the reverse of the builder's own order: Flc(20, 3) is
  // three frames at 20 ms.
  static FlicBuilder Flc(uint16_t speed, uint16_t frames) {
    return FlicBuilder(0xAF12, 320, 200, frames, speed);
  }
  // Hundredths between the reading taken after showing i and the reading that made
  // showing i + 1 due.
  static std::vector<uint32_t> Elapsed(const std::vector<Event>& shows) {
    // Gives one value fewer than there are showings, since the first has none before it.
    std::vector<uint32_t> out;
    for (size_t i = 1; i < shows.size(); ++i)
      out.push_back(shows[i].clock - shows[i - 1].nextReading);
    return out;
  }

  TempDir dir;
  std::filesystem::path old;
};

TEST_F(PlayerLoopTest, FramesChangeWhenMoreThanATenthOfTheSpeedHasPassed) {
  // FLC 71 ms and FLI 5 ticks (71 ms) both give the threshold 7: due at 8 hundredths.
  for (uint16_t magic : {uint16_t{0xAF12}, uint16_t{0xAF11}}) {
    SCOPED_TRACE(magic);
    FlicBuilder f(magic, 320, 200, 4, magic == 0xAF12 ? 71 : 5);
    for (uint8_t v = 1; v <= 4; ++v) f.Frame({Picture(v)});
    Install(f);
    Run();
    std::vector<Event> shows = scripted::EventsOf(Event::Show);
    // Four frames make five showings, and the same extra one appears in the counts of the other
    // tests.
    ASSERT_EQ(shows.size(), 5u);  // the primed picture is shown twice
    EXPECT_EQ(shows[0].pictureHash, shows[1].pictureHash);
    for (uint32_t e : Elapsed(shows)) EXPECT_EQ(e, 8u);
    std::vector<Event> keys = scripted::EventsOf(Event::Key);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(scripted::Events().back().kind, Event::Mode);
    EXPECT_EQ(scripted::Events().back().mode, 3);
  }
}

TEST_F(PlayerLoopTest, ShortSpeedsChangeFramesAtEveryChangeOfTheClock) {
  for (uint16_t speed : {0, 9}) {
    FlicBuilder f = Flc(speed, 3);
    for (uint8_t v = 1; v <= 3; ++v) f.Frame({Picture(v)});
    Install(f);
    Run(100000, 5);  // the reading changes every fifth call
    std::vector<Event> shows = scripted::EventsOf(Event::Show);
    ASSERT_EQ(shows.size(), 4u) << speed;  // the primed picture twice, then each frame
    EXPECT_EQ(Elapsed(shows), (std::vector<uint32_t>{1, 1, 1})) << speed;
  }
}

// ShowingPeriod, which the tools' words and exports take, is the loop's own period, up to
// its longest wait.
TEST_F(PlayerLoopTest, FramesAreShownEveryShowingPeriod) {
  for (uint16_t speed : {0, 9, 10, 70, 29009, 29010, 50000, 65535}) {
    SCOPED_TRACE(speed);
    FlicBuilder f = Flc(speed, 2);
    f.Frame({Picture(1)}).Frame({Picture(2)});
    Install(f);
    Run(60 * 100 * 10);  // 0:10:00.00: three showings fit in the minute
    const std::vector<Event> shows = scripted::EventsOf(Event::Show);
    ASSERT_EQ(shows.size(), 3u);
    for (uint32_t e : Elapsed(shows)) EXPECT_EQ(e, ShowingPeriod(speed));
  }
  EXPECT_EQ(ShowingPeriod(50000), 2901u);
  const FlicHeader fli{0, 0xAF11, 1, 320, 200, 8, 0, 5};  // 5 ticks: 71 ms
  EXPECT_EQ(HeaderShowingPeriod(fli), 8u);
}

// The time of the last showing is taken before the next frame is decoded, so the time
// its reading takes counts towards the period: frames whose reads take 6 hundredths
// (two reads of 3) still change every 12 readings of a clock that moves one hundredth a
// reading, as when reading takes no time at all.
TEST_F(PlayerLoopTest, DecodingTimeCountsTowardsThePeriod) {
  FlicBuilder f = Flc(100, 4);  // threshold 10
  for (uint8_t v = 1; v <= 4; ++v) f.Frame({Picture(v)});
  Install(f);
  std::vector<uint32_t> periods[2];
  for (uint32_t readCost : {0u, 3u}) {
    scripted::Reset(100000, 1, {}, readCost);
    PlayerMain();
    std::vector<Event> shows = scripted::EventsOf(Event::Show);
    ASSERT_EQ(shows.size(), 5u) << readCost;
    for (size_t i = 2; i < shows.size(); ++i) {
      periods[readCost != 0].push_back(shows[i].clock - shows[i - 1].clock);
    }
  }
  EXPECT_EQ(periods[0], (std::vector<uint32_t>{12, 12, 12}));
  EXPECT_EQ(periods[1], periods[0]);
}

TEST_F(PlayerLoopTest, AMinuteChangeMakesTheNextFrameDueAtOnce) {
  FlicBuilder f = Flc(500, 2);  // threshold 50
  f.Frame({Picture(1)}).Frame({Picture(2)});
  Install(f);
  // Starts at reading 5990, so the minute turns at 6000.
  Run(59 * 100 + 90);  // 0:00:59.90; the minute changes ten hundredths later
  std::vector<Event> shows = scripted::EventsOf(Event::Show);
  ASSERT_EQ(shows.size(), 3u);
  EXPECT_EQ(shows[1].clock, 6000u);   // due at the first reading of the new minute ...
  EXPECT_EQ(Elapsed(shows)[0], 10u);  // ... though only ten hundredths had passed
  // The second wait crosses no minute, so the threshold holds again: 500 / 10 = 50, due at 51.
  EXPECT_EQ(Elapsed(shows)[1], 51u);
}

TEST_F(PlayerLoopTest, AOneFrameAnimationIsShownTwiceThenTheKeyIsAwaited) {
  FlicBuilder f = Flc(100, 1);
  f.Frame({Palette(), Picture(7)});
  Install(f);
  Run();
  const std::vector<Event>& ev = scripted::Events();
  std::vector<Event::Kind> kinds;
  for (const Event& e : ev) kinds.push_back(e.kind);
  // The palette goes out before the first showing and not again for the second, and the key is
  // awaited before the mode is set back.
  EXPECT_EQ(kinds, (std::vector<Event::Kind>{Event::Mode, Event::Dac, Event::Show, Event::Show,
                                             Event::Key, Event::Mode}));
  EXPECT_EQ(Elapsed(scripted::EventsOf(Event::Show))[0], 11u);
}

TEST_F(PlayerLoopTest, ThePaletteIsUploadedOnlyAfterAPaletteChunk) {
  FlicBuilder f = Flc(20, 3);
  f.Frame({Palette(), Picture(1)}).Frame({Picture(2)}).Frame({Palette(), Picture(3)});
  Install(f);
  Run();
  // Frames 1 and 3 carry a palette. Neither the repeated showing of frame 1 nor frame 2 causes an
  // upload.
  EXPECT_EQ(scripted::EventsOf(Event::Dac).size(), 2u);
  EXPECT_EQ(scripted::EventsOf(Event::Show).size(), 4u);
}

// The colour registers take 6-bit values: an FLC file's 8-bit components are divided by
// 4, an FLI file's are taken as they stand.
TEST_F(PlayerLoopTest, FlcColoursAreDividedByFourAndFliColoursTakenAsTheyAre) {
  for (uint16_t magic : {uint16_t{0xAF12}, uint16_t{0xAF11}}) {
    SCOPED_TRACE(magic);
    const uint8_t stored = magic == 0xAF12 ? 0xFC : 0x3F;
    FlicBuilder f(magic, 320, 200, 1, 1);
    f.Frame({Chunk{magic == 0xAF12 ? uint16_t{4} : uint16_t{11},
                   PalettePayload({{0, 0, Bytes().Fill(768, stored)}}), std::nullopt},
             Picture(1)});
    Install(f);
    Run();
    EXPECT_EQ(std::vector<uint8_t>(scripted::Dac(), scripted::Dac() + 768),
              std::vector<uint8_t>(768, 0x3F));
  }
}

TEST_F(PlayerLoopTest, AnAnimationWithoutAPictureIsNotPlayed) {
  FlicBuilder f = Flc(20, 2);
  f.Frame({Palette()}).Frame({Chunk{13, Bytes(), std::nullopt}});  // black sets no picture
  Install(f);
  Run();
  EXPECT_TRUE(scripted::EventsOf(Event::Show).empty());
  // With nothing shown there is nothing to hold on the screen, so no key is awaited either.
  EXPECT_TRUE(scripted::EventsOf(Event::Key).empty());
}

TEST_F(PlayerLoopTest, RejectedFilesSwitchToModeThirteenAndBackWithoutAKey) {
  FlicBuilder good = Flc(20, 1);
  good.Frame({Picture(1)});
  FlicBuilder noMagic(0x0000, 320, 200, 1, 20);
  noMagic.Frame({Picture(1)});
  FlicBuilder tooLarge(0xAF12, 320, 240, 1, 20);  // 76,800 bytes: no object
  tooLarge.Frame({Picture(1)});
  // Near misses of the two magic numbers: the next one up, and FLC's bytes swapped.
  FlicBuilder nextMagic(0xAF13, 320, 200, 1, 20);
  nextMagic.Frame({Picture(1)});
  FlicBuilder swappedMagic(0x12AF, 320, 200, 1, 20);
  swappedMagic.Frame({Picture(1)});
  struct Case {
    const char* name;
    const FlicBuilder* flic;
    int64_t lengthDelta;
    bool present;
  } cases[] = {
      {"one byte longer", &good, +1, true},
      {"one byte shorter", &good, -1, true},
      {"no magic", &noMagic, 0, true},
      {"magic 0xAF13", &nextMagic, 0, true},
      {"magic 0x12AF", &swappedMagic, 0, true},
      {"no object", &tooLarge, 0, true},
      {"missing", &good, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("gameres/vkr.lib");
    if (c.present) Install(*c.flic, c.lengthDelta);
    Run();
    const std::vector<Event>& ev = scripted::Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].mode, 0x13);
    EXPECT_EQ(ev[1].mode, 0x03);
  }
}

TEST_F(PlayerLoopTest, TheFileIsFoundWhateverTheCaseOfItsNameOnDisk) {
  FlicBuilder f = Flc(20, 1);
  f.Frame({Picture(1)});
  Install(f);
  std::filesystem::rename("gameres", "GAMERES");
  // The folder already has its new name here, so the file is renamed through that path.
  std::filesystem::rename("GAMERES/vkr.lib", "GAMERES/VKR.LIB");
  Run();
  EXPECT_EQ(scripted::EventsOf(Event::Show).size(), 2u);
}

TEST_F(PlayerLoopTest, TheSamplePlaysFromExtendedMemoryWithoutDiskReads) {
  std::filesystem::copy_file(std::string(SOURCE_DIR) + "/gameres/vkr.lib", "gameres/vkr.lib");
  std::vector<uint64_t> fromDisk, fromXms;
  for (bool xms : {false, true}) {
    SCOPED_TRACE(xms);
    platform::HostXmsConfigure(xms, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
    // Cleared so that the second pass depends on the entry point finding the driver, not on a flag
    // left from earlier.
    Files().xmsPresent = 0;  // found again by the entry point when there is a driver
    Run();
    std::vector<Event> shows = scripted::EventsOf(Event::Show);
    ASSERT_GT(shows.size(), 300u);
    for (const Event& e : shows) (xms ? fromXms : fromDisk).push_back(e.pictureHash);
    // Each event carries the count of disk reads so far; comparing the first showing with the key
    // wait leaves out the reads made while opening.
    uint32_t atFirstShow = shows.front().diskReads;
    uint32_t atKey = scripted::EventsOf(Event::Key).front().diskReads;
    if (xms) {
      EXPECT_EQ(atKey, atFirstShow);  // the load at open was the last disk read
    } else {
      // Played from disk, the frames are read as they are needed: more than 300 further reads for
      // more than 300 showings.
      EXPECT_GT(atKey, atFirstShow + 300);
    }
  }
  // Same pictures, same order, same number: where the file is held doesn't change what is shown.
  EXPECT_EQ(fromXms, fromDisk);
}

}  // namespace
