/*
 * Keeps a scripted clock, keyboard and screen in shared variables and logs mode, palette, picture
 * and key calls as events for tests to compare. Reset must come before the first GetTime, which
 * divides by the ticksPer it sets. GetTime moves the clock on as readings and disk reads add up;
 * ReadKey and Wait can move it too. Picture and palette bytes land in video and dac, and a showing
 * logs only their hashes.
 */
#include "tests/player/scripted_platform.h"

#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/dos.h"
#include "platform/hosted/fnv1a.h"
#include "platform/hosted/host_files.h"
#include "platform/video.h"

namespace scripted {
namespace {
uint32_t clockNow, lastReading, ticksPer, calls, readings, costPerRead, readsSeen;
std::deque<ScriptedKey> keyScript;
bool awaitingReading;
std::vector<Event> events;
uint8_t video[vga::ScreenBytes];
uint8_t dac[768];

// The stamp is the last time GetTime gave out, not clockNow, which may have moved on since.
Event At(Event::Kind kind) {
  Event e{kind, lastReading};
  e.diskReads = platform::HostDosReadCalls();
  return e;
}
}  // namespace

void Reset(uint32_t start, uint32_t callsPerTick, std::vector<ScriptedKey> keys,
           uint32_t readCost) {
  clockNow = start;
  lastReading = start;
  ticksPer = callsPerTick;
  calls = 0;
  readings = 0;
  costPerRead = readCost;
  readsSeen = platform::HostDosReadCalls();
  keyScript.assign(keys.begin(), keys.end());
  awaitingReading = false;
  events.clear();
  std::memset(dac, 0, sizeof dac);
}

const std::vector<Event>& Events() { return events; }
uint32_t Readings() { return readings; }
const uint8_t* Video() { return video; }
const uint8_t* Dac() { return dac; }
bool KeyWaiting() { return !keyScript.empty() && keyScript.front().at <= clockNow; }
void Wait(uint32_t hundredths) { clockNow += hundredths; }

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
  Event e = At(Event::Mode);
  e.mode = mode;
  events.push_back(e);
}
void SetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
  // A range past register 255 leaves dac as it was, yet the call is still logged.
  if (first + count <= 256) {
    FarCopyToNear(dac + first * 3, table, static_cast<uint16_t>(count * 3));
  }
  Event e = At(Event::Dac);
  e.dacFirst = first;
  e.dacCount = count;
  events.push_back(e);
}
}  // namespace bios

namespace vga {
FarPtr VideoMemory() { return FarFromNear(video, ScreenBytes); }
void PictureWritten() {
  Event e = At(Event::Show);
  e.pictureHash = Fnv1a64(video, ScreenBytes);
  e.dacHash = Fnv1a64(dac, sizeof dac);
  events.push_back(e);
  awaitingReading = true;
}
}  // namespace vga

namespace dos {
TimeOfDay GetTime() {
  const uint32_t reads = platform::HostDosReadCalls();
  // Disk reads are charged at the next reading: 3 of them at a cost of 2 add 6 hundredths.
  clockNow += (reads - readsSeen) * costPerRead;
  readsSeen = reads;
  // The time given wraps at midnight while clockNow runs on; 100000 gives 0:16:40.00.
  uint32_t t = clockNow % (24u * 360000u);
  TimeOfDay r{static_cast<uint8_t>(t / 360000), static_cast<uint8_t>(t / 6000 % 60),
              static_cast<uint8_t>(t / 100 % 60), static_cast<uint8_t>(t % 100)};
  if (awaitingReading) {
    // Palette or key events may follow the showing, so search back for the latest Show.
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
  // The step follows the reading: with ticksPer 1 and no disk reads, the first call gives start,
  // the second start + 1.
  if (++calls % ticksPer == 0) ++clockNow;
  if (readings > 50'000'000) std::abort();  // a loop that never ends
  return r;
}
uint8_t ReadKey() {
  Event e = At(Event::Key);
  e.key = ' ';
  if (!keyScript.empty()) {
    // A read waits for the key: the clock moves on to it.
    if (keyScript.front().at > clockNow) clockNow = keyScript.front().at;
    e.key = keyScript.front().code;
    // One key goes per read, so a 0 and its scan code take two.
    keyScript.pop_front();
  }
  events.push_back(e);
  return e.key;
}
}  // namespace dos
