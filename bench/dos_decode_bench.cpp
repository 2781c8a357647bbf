// DECBENCH.COM: the decoder's time per frame on a DOS machine (or in DOSBox), and marks
// of the time around a run of the player. Built by bench/dos_bench.sh with the DOS
// platform and the core, as the player is.
//
//   DECBENCH          decodes GAMERES\VKR.LIB as the player does (XMS-backed when a driver
//                     is there), showing every frame in mode 13h as ShowFrame does, and
//                     appends to BENCH.TXT the load time of the file and, per frame, the
//                     time of NextFrame and of ShowFrame: their sums, means and maxima
//   DECBENCH MARK     appends the BIOS tick count to BENCH.TXT and puts a Space into the
//                     BIOS keyboard buffer, so that a player started after it ends at
//                     once after its last frame; two marks around PLAYER.COM time its run
//
// Times are in counts of the timer chip (1,193,182 a second): for the duration of a
// measurement channel 0 runs in mode 2, which counts down evenly and still interrupts
// 18.2 times a second, so the BIOS tick count and the count within the tick together
// make a clock of 0.84 microseconds; mode 3 is set again at the end.
#include <stddef.h>
#include <stdint.h>

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "platform/dos.h"
#include "platform/dos/bios_data.h"
#include "platform/far.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

// ---- the machine

inline void Out8(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }
inline uint8_t In8(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}
inline void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
inline void EnableInterrupts() { asm volatile("sti" ::: "memory"); }

uint32_t Ticks() { return bios::TickCount(); }

void TimerMode(uint8_t command) {
  DisableInterrupts();
  Out8(0x43, command);  // channel 0, low then high byte, the mode, binary
  Out8(0x40, 0);
  Out8(0x40, 0);  // divisor 65,536: 18.2 interrupts a second as before
  EnableInterrupts();
}
constexpr uint8_t RateGenerator = 0x34;
constexpr uint8_t SquareWave = 0x36;

uint32_t startTicks;
uint32_t lastNow;

// Timer counts since the first call (wraps after an hour).
uint32_t Now() {
  uint32_t ticks, again;
  uint16_t count;
  do {
    ticks = Ticks();
    DisableInterrupts();
    Out8(0x43, 0x00);  // latch channel 0
    const uint8_t low = In8(0x40);
    const uint8_t high = In8(0x40);
    EnableInterrupts();
    count = static_cast<uint16_t>(high << 8 | low);
    again = Ticks();
  } while (ticks != again);
  uint32_t now = ((ticks - startTicks) << 16) + static_cast<uint16_t>(0u - count);
  // A wrap of the count whose interrupt has not been taken yet reads one tick early.
  if (now < lastNow && lastNow - now > 0x8000) now += 0x10000;
  lastNow = now;
  return now;
}

// ---- output

int16_t out = -1;

class Line {
 public:
  Line& Text(const char* s) {
    while (*s != '\0' && used_ < Capacity) text_[used_++] = *s++;
    return *this;
  }
  Line& Number(uint32_t v) {
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0 && used_ < Capacity) text_[used_++] = digits[--n];
    return *this;
  }
  Line& Field(const char* label, uint32_t v) { return Text(" ").Text(label).Text(" ").Number(v); }
  ~Line() {
    text_[used_++] = '\r';
    text_[used_++] = '\n';
    if (out != -1) dos::Write(out, FarFromNear(text_, used_), used_);
  }

 private:
  static constexpr uint16_t Capacity = 157;
  char text_[Capacity + 3];
  uint16_t used_ = 0;
};

FarPtr Name(const char* s) {
  uint16_t n = 0;
  while (s[n] != '\0') ++n;
  return FarFromNear(const_cast<char*>(s), static_cast<uint16_t>(n + 1));
}

void OpenOutput() {
  out = dos::Open("BENCH.TXT", dos::ModeCreate | dos::ModeWriteOnly);
  if (out != -1) dos::Seek(out, 0, 2);
}

// ---- the two jobs

bool MarkRequested() {
  // The command tail in the program segment prefix: its length at 80h, the text after.
  const FarPtr tail = FarFromNear(reinterpret_cast<void*>(static_cast<uintptr_t>(0x80)), 128);
  const uint8_t length = FarGet8(tail);
  const char* word = "MARK";
  uint8_t matched = 0;
  for (uint8_t i = 1; i <= length && i < 128; ++i) {
    const uint8_t c = static_cast<uint8_t>(FarGet8(FarAdd(tail, i)) & 0xDF);  // upper case
    if (c == static_cast<uint8_t>(word[matched])) {
      if (++matched == 4) return true;
    } else {
      matched = 0;
    }
  }
  return false;
}

void Mark() {
  Line().Text("mark").Field("ticks", Ticks());
  bios::PutKey(bios::KeySpace);  // for the player's wait after its last frame
}

struct Sum {
  uint32_t total = 0, largest = 0, count = 0, largestAt = 0;
  void Add(uint32_t v) {
    total += v;
    ++count;
    if (v > largest) {
      largest = v;
      largestAt = count;
    }
  }
};

// The player shows a picture, reads the clock, decodes the next frame and shows it once
// more than 7 hundredths have passed (the sample's speed of 70 ms). The DOS clock moves
// with the BIOS tick, by 5 or 6 hundredths, so the next showing comes two ticks after the
// tick of the last one, when the showing and the decoding after it are done by then, and
// a tick later when they are not.
constexpr uint32_t TwoTicks = 2 * 65536;
constexpr uint16_t MostFrames = 1024;
uint32_t showCounts[MostFrames];
uint32_t decodeCounts[MostFrames];

void Bench() {
  TimerMode(RateGenerator);
  startTicks = Ticks();
  lastNow = 0;
  Files().DetectXms();
  const uint32_t t0 = Now();
  const int16_t slot = Files().Open(Name("GAMERES\\VKR.LIB"), ReadOnlyBinary);
  const uint32_t t1 = Now();
  if (slot == -1) {
    Line().Text("cannot open GAMERES\\VKR.LIB");
    TimerMode(SquareWave);
    return;
  }
  uint8_t header[512];
  Files().Read(slot, FarFromNear(header, sizeof header), sizeof header);
  const FlicHeader h = ParseFlicHeader(header);
  Line().Text("load").Field("counts", t1 - t0).Field("xms", Files().slots[slot].inXms);

  SetVideoMode(0x13);
  FlicAnimation* a = FlicAnimation::ForFile(h, slot);
  Sum decode, show;
  if (a != nullptr) {
    for (;;) {
      const uint32_t before = Now();
      const int16_t more = a->NextFrame();
      const uint32_t decoded = Now();
      if (more == 0) break;
      decode.Add(decoded - before);
      if (!a->pictureReady) continue;
      ShowFrame(*a);
      show.Add(Now() - decoded);
      if (show.count <= MostFrames) {
        showCounts[show.count - 1] = show.total;  // running sums, taken apart below
        decodeCounts[show.count - 1] = decoded - before;
      }
    }
    FlicAnimation::Destroy(a);
  }
  // Frames whose decoding, with the showing before it, outlasts the two ticks.
  uint32_t late = 0, worst = 0, worstAt = 0;
  const uint32_t shown = show.count < MostFrames ? show.count : MostFrames;
  for (uint32_t i = 1; i < shown; ++i) {
    const uint32_t previousShow = showCounts[i - 1] - (i >= 2 ? showCounts[i - 2] : 0);
    const uint32_t busy = previousShow + decodeCounts[i];
    if (busy >= TwoTicks) ++late;
    if (busy > worst) {
      worst = busy;
      worstAt = i + 1;
    }
  }
  Files().Close(slot);
  SetVideoMode(0x03);
  TimerMode(SquareWave);
  Line()
      .Text("decode")
      .Field("frames", decode.count)
      .Field("total", decode.total)
      .Field("max", decode.largest)
      .Field("at", decode.largestAt);
  Line()
      .Text("show")
      .Field("frames", show.count)
      .Field("total", show.total)
      .Field("max", show.largest)
      .Field("at", show.largestAt);
  Line().Text("period").Field("late", late).Field("worst", worst).Field("at", worstAt);
}

}  // namespace

void PlayerMain() {
  OpenOutput();
  if (MarkRequested()) {
    Mark();
  } else {
    Bench();
  }
  if (out != -1) dos::Close(out);
}
