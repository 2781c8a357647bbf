// DOS time of day (2Ch).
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

}  // namespace dos
