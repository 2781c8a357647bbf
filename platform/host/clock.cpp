// The DOS time of day (2Ch) on the host: local time, in hundredths of a second; with
// VGA_CLOCK=dos, the time as DOS gives it, stepping with the BIOS timer ticks (dos_time.h),
// so that an animation keeps the pace it has on a real PC.
//
// The player polls the clock without pause, so a reading is given only once it can have
// changed: the call sleeps until the previous reading's hundredth (or tick) ends, and the
// reading is taken after that, so the values stay a true clock. The first reading after a
// picture was shown returns at once, as a DOS clock read then would: the caller did work
// and is not polling, and a wait there would put every later due time one step late. The
// window's events are handled at that reading and otherwise every EventPeriod, as each
// look at them costs calls into the window system (docs/performance.md).
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display.h"
#include "dos_time.h"
#include "platform/dos.h"

namespace dos {
namespace {

constexpr int64_t NanosPerSecond = 1000000000;
constexpr int64_t NanosPerHundredth = 10000000;
constexpr int64_t EventPeriod = 5 * NanosPerHundredth;

int64_t NowNanos() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * NanosPerSecond + ts.tv_nsec;
}

bool DosClock() {
  static const bool dos = [] {
    const char* v = std::getenv("VGA_CLOCK");
    if (v == nullptr || *v == '\0' || std::strcmp(v, "host") == 0) return false;
    if (std::strcmp(v, "dos") == 0) return true;
    std::fprintf(stderr, "VGA_CLOCK: cannot read \"%s\"; using host\n", v);
    return false;
  }();
  return dos;
}

// A reading of the clock at a moment: the step it falls in (hundredths since the epoch, or
// BIOS ticks since midnight), when the next step begins, and the time of day it gives.
struct Reading {
  int64_t step;
  int64_t nextStep;  // nanoseconds since the epoch
  TimeOfDay time;
};

Reading Read(int64_t now) {
  const time_t seconds = static_cast<time_t>(now / NanosPerSecond);
  tm local;
  localtime_r(&seconds, &local);
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  if (DosClock()) {
    const int64_t sinceMidnight =
        ((local.tm_hour * 60 + local.tm_min) * 60 + second) * NanosPerSecond + now % NanosPerSecond;
    const uint32_t ticks = dostime::TicksAt(sinceMidnight);
    return Reading{ticks, now + dostime::TickStart(ticks + 1) - sinceMidnight,
                   dostime::TimeOfTicks(ticks)};
  }
  const int64_t hundredth = now / NanosPerHundredth;
  return Reading{hundredth, (hundredth + 1) * NanosPerHundredth,
                 TimeOfDay{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                           static_cast<uint8_t>(second),
                           static_cast<uint8_t>(now % NanosPerSecond / NanosPerHundredth)}};
}

bool readingGiven;
bool workSinceReading;
int64_t lastStep;  // of the reading given last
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
  Reading r = Read(now);
  while (poll && r.step == lastStep) {
    // A tick is longer than EventPeriod: the window is looked at on the way.
    const int64_t remaining = std::min(r.nextStep - now, EventPeriod);
    const timespec pause{0, static_cast<long>(std::max<int64_t>(remaining, 0))};
    nanosleep(&pause, nullptr);
    now = NowNanos();
    r = Read(now);
    if (r.step == lastStep) Events(now);
  }
  readingGiven = true;
  lastStep = r.step;
  return r.time;
}

}  // namespace dos

namespace hosted {
void NoteWorkDone() { dos::workSinceReading = true; }
}  // namespace hosted
