// The DOS time of day (2Ch) in the browser: the page's monotonic clock in hundredths.
//
// The page gives local time in milliseconds: the wall clock read once when the program
// starts, carried on by the monotonic clock (performance.now), so readings never go
// back. The player polls the clock without pause, so a reading is given only once it can
// have changed: when the previous reading's hundredth has not passed yet, the call sleeps
// until it ends (the browser has its thread back meanwhile, runs the page's events and
// wakes the program on a timer that the page sets so that it is not clamped to 4 ms). So the page
// wakes about a hundred times a second while the player waits for a due time, and idles otherwise.
// The first call, any call after the hundredth has passed, and the first reading after a picture
// was shown return at once: after a showing the caller did work and is not polling, and
// waiting there would put every later due time one hundredth late.
#include <emscripten.h>
#include <math.h>
#include <stdint.h>

#include "platform/dos.h"
#include "platform/hosted/video.h"

EM_JS(double, WebPageLocalMillis, (), { return vgaPage.localMillis(); });
EM_ASYNC_JS(void, WebPageSleep, (int ms), { await vgaPage.sleep(ms); });

namespace {

constexpr double MillisPerHundredth = 10;

bool readingGiven;
bool workSinceReading;
int64_t lastHundredth;  // of the reading given last

int64_t HundredthOf(double ms) { return static_cast<int64_t>(floor(ms / MillisPerHundredth)); }

}  // namespace

namespace dos {

TimeOfDay GetTime() {
  const bool poll = readingGiven && !workSinceReading;
  workSinceReading = false;
  double now = WebPageLocalMillis();
  while (poll && HundredthOf(now) == lastHundredth) {
    const double remaining = static_cast<double>(lastHundredth + 1) * MillisPerHundredth - now;
    WebPageSleep(static_cast<int>(ceil(remaining)));
    now = WebPageLocalMillis();
  }
  readingGiven = true;
  lastHundredth = HundredthOf(now);

  const int64_t ms = static_cast<int64_t>(floor(now));
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(ms / 3600000 % 24);
  t.minute = static_cast<uint8_t>(ms / 60000 % 60);
  t.second = static_cast<uint8_t>(ms / 1000 % 60);
  t.hundredths = static_cast<uint8_t>(ms / 10 % 100);
  return t;
}

}  // namespace dos

namespace hosted {
void NoteWorkDone() { workSinceReading = true; }
}  // namespace hosted
