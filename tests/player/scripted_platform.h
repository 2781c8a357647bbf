// A FAKE display, clock and keyboard for the player's loop tests: the clock is scripted
// and every platform call is recorded. It stands in for platform/host in the
// player_tests binary only; files still go through the real host file services.
#ifndef TESTS_PLAYER_SCRIPTED_PLATFORM_H
#define TESTS_PLAYER_SCRIPTED_PLATFORM_H

#include <cstdint>
#include <string>
#include <vector>

namespace scripted {

struct Event {
  enum Kind { Mode, Dac, Show, Key } kind;
  uint32_t clock;        // hundredths on the scripted clock at the most recent reading
  uint32_t nextReading;  // Show: the clock of the first reading after the showing
  uint8_t mode;          // Mode
  uint64_t pictureHash;  // Show: FNV-1a of the 64,000 video bytes
  uint32_t diskReads;    // calls of the host's DOS read so far
};

// Start of a run: the clock reads start (hundredths since midnight) and advances one
// hundredth every callsPerTick readings; keysQueued keys are waiting in the keyboard.
void Reset(uint32_t start, uint32_t callsPerTick, int keysQueued = 1);
const std::vector<Event>& Events();
std::vector<Event> EventsOf(Event::Kind kind);
uint32_t Readings();

}  // namespace scripted

#endif
