// The DOS time of day (2Ch) on the host: local time, in hundredths of a second.
//
// The player polls the clock without pause, so a reading is given only once it can have
// changed: the call sleeps until the previous reading's hundredth ends, and the reading is
// taken after that, so the values stay a true clock. The first reading after a picture was
// shown returns at once, as a DOS clock read then would: the caller did work and is not
// polling, and a wait there would put every later due time one hundredth late. The
// window's events are handled at that reading and otherwise every EventPeriod, as each
// look at them costs calls into the window system (docs/performance.md).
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
