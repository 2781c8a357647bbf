// EATMEM.COM KB [/N]: leaves KB kilobytes of conventional memory free for the programs
// started after it, and stays resident with the rest. It allocates the difference as one
// block (INT 21h AH=48h) and ends with "keep process" (AH=31h), which leaves its blocks
// allocated. It then writes the largest free block, in bytes, to FREE.TXT, and puts a
// Space into the BIOS keyboard buffer, so that a player started after it ends at once
// after its last frame; with /N it puts none, and the player waits for a key. Status 1
// when less than KB kilobytes were free to begin with.
#include <stdint.h>

#include "platform/dos.h"
#include "platform/dos/bios_data.h"
#include "platform/dos/regs.h"
#include "platform/far.h"
#include "platform/program_main.h"

namespace {

// The paragraphs of the largest free block.
uint16_t LargestFree() {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = dos::Pair(0x48, 0);
  r.bx = 0xFFFF;  // more than can ever be free: the call fails and reports the largest
  DosIntCall(0x21, &r, &r);
  return r.bx;
}

// The command line (PSP offset 80h: its length, then the text): the decimal number in
// it, and whether it says /N.
struct CommandLine {
  uint32_t kb = 0;
  bool key = true;
};
CommandLine ReadCommandLine() {
  const FarPtr tail = FarPtr{0x80, platform::DataSegment()};
  const uint8_t length = FarGet8(tail);
  CommandLine line;
  bool slash = false;
  for (uint8_t i = 1; i <= length; ++i) {
    const uint8_t c = FarGet8(FarAdd(tail, i));
    if (c >= '0' && c <= '9') line.kb = line.kb * 10 + (c - '0');
    if (slash && (c == 'N' || c == 'n')) line.key = false;
    slash = c == '/';
  }
  return line;
}

void WriteNumber(const char* name, uint32_t n) {
  char text[12];
  int at = sizeof text;
  text[--at] = '\n';
  do {
    text[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 && at > 0);
  dos::Delete(name);
  const int16_t h = dos::Open(name, dos::ModeCreate | dos::ModeWriteOnly);
  dos::Write(h, FarFromNear(text + at, static_cast<uint16_t>(sizeof text - at)),
             static_cast<uint16_t>(sizeof text - at));
  dos::Close(h);
}

void PutSpaceKey() { bios::PutKey(bios::KeySpace); }

}  // namespace

// From the linker script: this program's own block, in paragraphs.
extern const uint8_t __program_paragraphs[];

void ProgramMain() {
  const CommandLine line = ReadCommandLine();
  const uint32_t keep = line.kb * 64;  // paragraphs to leave free
  const uint16_t largest = LargestFree();
  // The eaten block's own memory control block takes one paragraph more.
  if (largest < keep) dos::Terminate(1);
  if (largest > keep + 1) {
    dos::Regs r;
    dos::InitRegs(r);
    r.ax = dos::Pair(0x48, 0);
    r.bx = static_cast<uint16_t>(largest - keep - 1);
    DosIntCall(0x21, &r, &r);
    if (dos::Carry(r)) dos::Terminate(1);
  }
  WriteNumber("FREE.TXT", uint32_t{LargestFree()} * 16);
  if (line.key) PutSpaceKey();
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = dos::Pair(0x31, 0);
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__program_paragraphs));
  DosIntCall(0x21, &r, &r);
  dos::Terminate(1);  // not reached
}
