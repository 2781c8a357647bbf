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
  uint32_t clock;            // hundredths on the scripted clock at the most recent reading
  uint32_t nextReading = 0;  // Show: the clock of the first reading after the showing
  uint8_t mode = 0;          // Mode
  uint16_t dacFirst = 0;     // Dac: the first register set
  uint16_t dacCount = 0;     // Dac: how many were set
  uint64_t pictureHash = 0;  // Show: FNV-1a of the 64,000 video bytes
  uint64_t dacHash = 0;      // Show: FNV-1a of the 768 bytes of the colour registers
  uint8_t key = 0;           // Key: what the read gave
  uint32_t diskReads = 0;    // calls of the host's DOS read so far
};

// A key that comes when the clock reads at (or later): code is what a read of it gives
// (0, then the scan code in a second key of the same time, for keys without one).
struct ScriptedKey {
  uint32_t at;
  uint8_t code;
};

// Start of a run: the clock reads start (hundredths since midnight) and advances one
// hundredth every callsPerTick readings, and readCost hundredths more for every call of
// the host's DOS read (the time a disk read takes). Keys come as keys says; a read with
// none left gives a space at once. The colour registers start black.
void Reset(uint32_t start, uint32_t callsPerTick, std::vector<ScriptedKey> keys = {},
           uint32_t readCost = 0);
const std::vector<Event>& Events();
std::vector<Event> EventsOf(Event::Kind kind);
uint32_t Readings();
// Whether the next scripted key has come, by the clock.
bool KeyWaiting();
// Time passes without a reading: the clock moves on by hundredths.
void Wait(uint32_t hundredths);
// The video memory as the last showing left it, and the 768 bytes of the colour
// registers as the last palette upload left them.
const uint8_t* Video();
const uint8_t* Dac();

}  // namespace scripted

#endif
