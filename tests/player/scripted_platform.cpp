/*
 * Answers the player's video, clock and key calls from shared in-memory state and logs them,
 * except clock readings, in one event list. Reset must begin each run. Reading the clock is what
 * moves it on, and the first reading after a picture is written back into that picture's event.
 */
#include "tests/player/scripted_platform.h"

#include <cstdlib>

#include "platform/dos.h"
#include "platform/hosted/fnv1a.h"
#include "platform/hosted/host_files.h"
#include "platform/video.h"

namespace scripted {
namespace {
uint32_t clockNow, lastReading, ticksPer, calls, readings;
int keys;
bool awaitingReading;
std::vector<Event> events;
uint8_t video[vga::ScreenBytes];
}  // namespace

void Reset(uint32_t start, uint32_t callsPerTick, int keysQueued) {
  clockNow = start;
  lastReading = start;
  ticksPer = callsPerTick;
  calls = 0;
  readings = 0;
  keys = keysQueued;
  awaitingReading = false;
  events.clear();
}

const std::vector<Event>& Events() { return events; }
uint32_t Readings() { return readings; }

std::vector<Event> EventsOf(Event::Kind kind) {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

}  // namespace scripted

using namespace scripted;

namespace bios {
void SetVideoMode(uint8_t mode) {
  events.push_back(Event{Event::Mode, lastReading, 0, mode, 0, platform::HostDosReadCalls()});
}
void SetDacBlock(uint16_t, uint16_t, FarPtr) {
  events.push_back(Event{Event::Dac, lastReading, 0, 0, 0, platform::HostDosReadCalls()});
}
}  // namespace bios

namespace vga {
FarPtr VideoMemory() { return FarFromNear(video, ScreenBytes); }
void PictureWritten() {
  events.push_back(Event{Event::Show, lastReading, 0, 0, Fnv1a64(video, ScreenBytes),
                         platform::HostDosReadCalls()});
  // Leaves this event's nextReading at 0 until GetTime fills it in.
  awaitingReading = true;
}
}  // namespace vga

namespace dos {
TimeOfDay GetTime() {
  // Only the reported time wraps at midnight: a clockNow of 8,640,005 reads as 0:00:00.05, while
  // events keep the unwrapped count.
  uint32_t t = clockNow % (24u * 360000u);
  TimeOfDay r{static_cast<uint8_t>(t / 360000), static_cast<uint8_t>(t / 6000 % 60),
              static_cast<uint8_t>(t / 100 % 60), static_cast<uint8_t>(t % 100)};
  if (awaitingReading) {
    // Searches from the back because a key, mode or palette event may have been logged since the
    // showing.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->kind == Event::Show) {
        it->nextReading = clockNow;
        break;
      }
    }
    awaitingReading = false;
  }
  lastReading = clockNow;
  ++readings;
  // Advances after r is built, so with ticksPer 3 the first three readings agree and the fourth is
  // one hundredth later. ticksPer must not be 0.
  if (++calls % ticksPer == 0) ++clockNow;
  if (readings > 50'000'000) std::abort();  // a loop that never ends
  return r;
}
uint8_t ReadKey() {
  events.push_back(Event{Event::Key, lastReading, 0, 0, 0, platform::HostDosReadCalls()});
  if (keys > 0) --keys;
  return ' ';
}
}  // namespace dos
