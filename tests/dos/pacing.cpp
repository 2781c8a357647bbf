// PACING.COM: the player itself, with a record of when it shows its pictures. Each time
// the core hands a picture to vga::PictureWritten (linked with --wrap, so the call comes
// here first), the BIOS tick count and the DOS time of day (2Ch) of that tick are noted;
// after the player's run they go to SHOWS.TXT, one line a showing: "TICKS H M S C".
// A Space is put into the BIOS keyboard buffer first, so that the player's wait for a key
// after its last frame ends at once.
#include <stdint.h>

#include "errors/error_registry.h"
#include "platform/dos.h"
#include "platform/dos/bios_data.h"
#include "platform/far.h"
#include "platform/program_main.h"
#include "player/program.h"

extern "C" void __real__ZN3vga14PictureWrittenEv();

namespace {

constexpr uint16_t MaxShowings = 400;

struct Showing {
  uint32_t ticks;
  dos::TimeOfDay time;
};
Showing showings[MaxShowings];
uint16_t count;

uint32_t Ticks() { return bios::TickCount(); }

// The DOS time of the tick it was read in: read again when a tick came in between.
Showing Now() {
  for (;;) {
    const uint32_t before = Ticks();
    const dos::TimeOfDay t = dos::GetTime();
    if (Ticks() == before) return Showing{before, t};
  }
}

void PutKey() { bios::PutKey(bios::KeySpace); }

char* Decimal(char* to, uint32_t v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *to++ = digits[--n];
  return to;
}

void WriteShowings() {
  dos::Delete("SHOWS.TXT");
  const int16_t h = dos::Open("SHOWS.TXT", dos::ModeCreate | dos::ModeWriteOnly);
  for (uint16_t i = 0; i < count && h != -1; ++i) {
    char line[40];
    char* end = Decimal(line, showings[i].ticks);
    const dos::TimeOfDay& t = showings[i].time;
    const uint8_t fields[4] = {t.hour, t.minute, t.second, t.hundredths};
    for (uint8_t v : fields) {
      *end++ = ' ';
      end = Decimal(end, v);
    }
    *end++ = '\r';
    *end++ = '\n';
    const uint16_t n = static_cast<uint16_t>(end - line);
    dos::Write(h, FarFromNear(line, n), n);
  }
  if (h != -1) dos::Close(h);
}

}  // namespace

extern "C" void __wrap__ZN3vga14PictureWrittenEv() {
  __real__ZN3vga14PictureWrittenEv();
  if (count < MaxShowings) showings[count++] = Now();
}

void ProgramMain() {
  PutKey();
  StartProgram();
  PlayerMain();
  WriteShowings();
  EndProgram(0);
}
