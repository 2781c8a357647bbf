// DOS key read without echo (07h).
#include "platform/dos.h"
#include "regs.h"

namespace dos {

uint8_t ReadKey() {
  Regs r;
  InitRegs(r);
  r.ax = Pair(0x07, 0);
  DosIntCall(0x21, &r, &r);
  return Low(r.ax);
}

}  // namespace dos
