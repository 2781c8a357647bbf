// The end of the program (4Ch).
#include "platform/dos.h"
#include "regs.h"

namespace dos {

void Terminate(uint8_t status) {
  Regs r;
  InitRegs(r);
  r.ax = Pair(0x4C, status);
  DosIntCall(0x21, &r, &r);
  for (;;) asm volatile("hlt");  // DOS does not return from 4Ch
}

}  // namespace dos
