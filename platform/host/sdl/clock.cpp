// The DOS time of day (2Ch) on the host: local time, in hundredths of a second.
//
// The player polls the clock without pause, so a reading is given only once it can have
// changed: when the previous reading's hundredth has not passed yet, the call waits for
// its end, handling the window's events meanwhile. The wait never outlasts that boundary,
// and the reading is taken after it, so the values stay a true clock. The first call,
// and any call after the hundredth has passed (or after the system clock was set back),
// returns at once. So does the first reading after a picture was shown: the caller did
// work since its last reading and is not polling, and a DOS clock read then would give
// the time at once; waiting there would put every later due time one hundredth late.
#include <time.h>

#include <cstdint>

#include "display.h"
#include "platform/dos.h"

namespace dos {
namespace {

constexpr int64_t NanosPerHundredth = 10000000;
constexpr int64_t NanosPerMilli = 1000000;

int64_t NowNanos() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool readingGiven;
bool workSinceReading;
int64_t lastHundredth;  // of the reading given last, counted from the epoch

}  // namespace

TimeOfDay GetTime() {
  sdlport::HandleEvents(0);
  int64_t now = NowNanos();
  const bool poll = readingGiven && !workSinceReading;
  workSinceReading = false;
  while (poll && now / NanosPerHundredth == lastHundredth) {
    const int64_t remaining = (lastHundredth + 1) * NanosPerHundredth - now;
    if (sdlport::WindowOpen()) {
      sdlport::HandleEvents(static_cast<int>((remaining + NanosPerMilli - 1) / NanosPerMilli));
    } else {
      const timespec pause{0, static_cast<long>(remaining)};
      nanosleep(&pause, nullptr);
    }
    now = NowNanos();
  }
  readingGiven = true;
  lastHundredth = now / NanosPerHundredth;

  const time_t seconds = static_cast<time_t>(now / 1000000000);
  tm local;
  localtime_r(&seconds, &local);
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(local.tm_hour);
  t.minute = static_cast<uint8_t>(local.tm_min);
  t.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.hundredths = static_cast<uint8_t>(now % 1000000000 / NanosPerHundredth);
  return t;
}

}  // namespace dos

namespace sdlport {
void NoteWorkDone() { dos::workSinceReading = true; }
}  // namespace sdlport
