// DOS time of day (2Ch), key without echo (07h) and the end of the program (4Ch).
#include "platform/dos.h"
#include "regs.h"

namespace dos {

TimeOfDay GetTime() {
  Regs r;
  InitRegs(r);
  r.ax = Pair(0x2C, 0);
  DosIntCall(0x21, &r, &r);
  return TimeOfDay{High(r.cx), Low(r.cx), High(r.dx), Low(r.dx)};
}

uint8_t ReadKey() {
  Regs r;
  InitRegs(r);
  r.ax = Pair(0x07, 0);
  DosIntCall(0x21, &r, &r);
  return Low(r.ax);
}

void Terminate(uint8_t status) {
  Regs r;
  InitRegs(r);
  r.ax = Pair(0x4C, status);
  DosIntCall(0x21, &r, &r);
  for (;;) asm volatile("hlt");  // DOS does not return from 4Ch
}

}  // namespace dos
