// The pacing rule of the playback loop.
#include "flic/speed.h"
#include "platform/dos.h"
#include "player/player.h"

namespace {

// elapsed comes from seconds and hundredths only, so after a showing at second s of a
// minute it never exceeds the larger of s and 59.99 - s: 30 s for a showing at half past.
// A header speed of 30 s or more could keep that frame on the screen for ever (from 60 s
// on it always would). The threshold is held at 29 s, which elapsed passes for at least
// one second of every minute, whatever second the last showing fell on.
constexpr uint16_t LongestThreshold = 2900;

// Hundredths since the start of the minute; only second and hundredths are used.
int16_t MinuteHundredths(const dos::TimeOfDay& t) {
  return static_cast<int16_t>(t.second * 100 + t.hundredths);
}

}  // namespace

uint16_t FrameThreshold(uint16_t speed) {
  const uint16_t threshold = static_cast<uint16_t>(speed / 10);
  return threshold > LongestThreshold ? LongestThreshold : threshold;
}

uint16_t ElapsedHundredths(const dos::TimeOfDay& last, const dos::TimeOfDay& now) {
  const int16_t difference = static_cast<int16_t>(MinuteHundredths(now) - MinuteHundredths(last));
  return static_cast<uint16_t>(difference < 0 ? -difference : difference);
}

uint16_t ShowingPeriod(uint16_t speed) { return static_cast<uint16_t>(FrameThreshold(speed) + 1); }

uint16_t HeaderShowingPeriod(const FlicHeader& header) {
  return ShowingPeriod(HeaderSpeedMs(header));
}
