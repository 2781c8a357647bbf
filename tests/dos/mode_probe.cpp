// MODEPROB.COM: writes the BIOS video mode (INT 10h AH=0Fh) to MODE.TXT as two hex
// digits and a newline, for the DOSBox tests to see what a program left on the screen.
#include <stdint.h>

#include "platform/dos.h"
#include "platform/dos/regs.h"
#include "platform/program_main.h"

void ProgramMain() {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = dos::Pair(0x0F, 0);
  DosIntCall(0x10, &r, &r);
  const uint8_t mode = dos::Low(r.ax) & 0x7F;  // bit 7: the screen was not cleared
  char text[3] = {"0123456789ABCDEF"[mode >> 4], "0123456789ABCDEF"[mode & 0xF], '\n'};
  dos::Delete("MODE.TXT");
  const int16_t h = dos::Open("MODE.TXT", dos::ModeCreate | dos::ModeWriteOnly);
  dos::Write(h, FarFromNear(text, sizeof text), sizeof text);
  dos::Close(h);
  dos::Terminate(h == -1 ? 1 : 0);
}
