// The DOS time of day (2Ch) on the host: local time, in hundredths of a second.
//
// The player polls the clock without pause, so a reading is given only once it can have
// changed: when the previous reading's hundredth has not passed yet, the call sleeps until
// the hundredth ends (one wake-up a hundredth; waiting for the window's events instead
// would, on the drivers that cannot wait for them, wake up every millisecond to look).
// The window's events are handled by the first reading after a picture was shown and
// otherwise at most every EventPeriod, as each look at them costs calls into the window
// system, and a tenth of their cost is more than the player's idle hundredths are worth;
// the keys of VGA_KEYS are queued at every reading. The wait never outlasts that boundary,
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
constexpr int64_t EventPeriod = 5 * NanosPerHundredth;

int64_t NowNanos() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool readingGiven;
bool workSinceReading;
int64_t lastHundredth;  // of the reading given last, counted from the epoch
bool eventsHandled;
int64_t eventsLast;  // when the window's events were handled last

void Events(int64_t now) {
  if (!eventsHandled || now - eventsLast >= EventPeriod || now < eventsLast) {
    sdlport::HandleEvents(0);
    eventsHandled = true;
    eventsLast = now;
  } else {
    sdlport::QueueScheduledKeys();
  }
}

}  // namespace

TimeOfDay GetTime() {
  const bool poll = readingGiven && !workSinceReading;
  if (!poll) eventsHandled = false;  // handled now
  workSinceReading = false;
  Events(NowNanos());
  int64_t now = NowNanos();
  while (poll && now / NanosPerHundredth == lastHundredth) {
    const int64_t remaining = (lastHundredth + 1) * NanosPerHundredth - now;
    const timespec pause{0, static_cast<long>(remaining)};
    nanosleep(&pause, nullptr);
    now = NowNanos();
    if (now / NanosPerHundredth == lastHundredth) Events(now);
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
