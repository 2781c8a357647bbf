// ShowFrame against the scripted display: where a picture of any size lands on the
// screen, when the palette goes to the colour registers, and that a busy frame is not shown.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "flic/flic_animation.h"
#include "platform/far.h"
#include "platform/video.h"
#include "player/player.h"
#include "tests/player/scripted_platform.h"
#include "tests/test_support.h"

namespace {

using scripted::Event;

constexpr uint8_t Stale = 0xEE;  // what the screen held before the showing

std::vector<uint8_t> Screen() {
  return std::vector<uint8_t>(scripted::Video(), scripted::Video() + vga::ScreenBytes);
}

// A pixel of the test pictures: never 0, and different in each row and column.
uint8_t Pixel(uint32_t x, uint32_t y) { return static_cast<uint8_t>(1 + (x * 7 + y * 13) % 250); }

class ShowFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureProgramStarted();
    scripted::Reset(0, 1);
  }
  void TearDown() override { FlicAnimation::Destroy(animation_); }

  FlicAnimation& Make(uint16_t width, uint16_t height) {
    FlicAnimation::Destroy(animation_);
    animation_ = FlicAnimation::Create(width, height, 1, 0);
    EXPECT_NE(animation_, nullptr);
    std::vector<uint8_t> picture(uint32_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) picture[y * width + x] = Pixel(x, y);
    }
    FarCopyFromNear(animation_->frameBuffer, picture.data(), static_cast<uint16_t>(picture.size()));
    FarFill(vga::VideoMemory(), Stale, vga::ScreenBytes);
    return *animation_;
  }

  FlicAnimation* animation_ = nullptr;
};

// The picture's top left corner is the screen's: what lies beyond the screen is left out,
// and the screen beyond the picture is black.
TEST_F(ShowFrameTest, PicturesOfAnySizeLandAtTheTopLeftAndTheRestIsBlack) {
  struct Case {
    uint16_t width, height;
  };
  for (const Case& c : {Case{320, 200}, Case{4, 3}, Case{400, 100}, Case{320, 204}, Case{100, 655},
                        Case{1000, 60}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    FlicAnimation& a = Make(c.width, c.height);
    ASSERT_EQ(ShowFrame(a), 1);
    std::vector<uint8_t> expected(vga::ScreenBytes, 0);
    for (uint32_t y = 0; y < vga::ScreenHeight && y < c.height; ++y) {
      for (uint32_t x = 0; x < vga::ScreenWidth && x < c.width; ++x) {
        expected[y * vga::ScreenWidth + x] = Pixel(x, y);
      }
    }
    EXPECT_EQ(Screen(), expected);
  }
}

// A changed palette goes to all 256 registers in one call, once; a frame still being
// decoded (busy) is neither shown nor has its palette uploaded.
TEST_F(ShowFrameTest, AChangedPaletteIsUploadedOnceAndABusyFrameIsNotShown) {
  FlicAnimation& a = Make(320, 200);
  for (uint32_t i = 0; i < PaletteBytes; ++i) a.palette[i] = static_cast<uint8_t>(i % 64);
  a.paletteChanged = 1;
  ASSERT_EQ(ShowFrame(a), 1);
  ASSERT_EQ(scripted::EventsOf(Event::Dac).size(), 1u);
  EXPECT_EQ(scripted::EventsOf(Event::Dac)[0].dacFirst, 0);
  EXPECT_EQ(scripted::EventsOf(Event::Dac)[0].dacCount, 256);
  EXPECT_EQ(std::memcmp(scripted::Dac(), a.palette, PaletteBytes), 0);
  EXPECT_EQ(a.paletteChanged, 0);
  ASSERT_EQ(ShowFrame(a), 1);
  EXPECT_EQ(scripted::EventsOf(Event::Dac).size(), 1u);
  EXPECT_EQ(scripted::EventsOf(Event::Show).size(), 2u);

  a.busy = 1;
  a.paletteChanged = 1;
  FarFill(vga::VideoMemory(), Stale, vga::ScreenBytes);
  EXPECT_EQ(ShowFrame(a), 0);
  EXPECT_EQ(scripted::Events().size(), 3u);  // nothing more
  EXPECT_EQ(Screen(), std::vector<uint8_t>(vga::ScreenBytes, Stale));
  EXPECT_EQ(a.paletteChanged, 1);
}

}  // namespace
