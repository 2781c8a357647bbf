// The XMS driver: detection through INT 2Fh (4300h, 4310h) and the far call to its entry.
#include "platform/xms.h"

#include "regs.h"

namespace xms {

uint8_t InstallCheck() {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = 0x4300;
  DosIntCall(0x2F, &r, &r);
  return dos::Low(r.ax);
}

uint32_t EntryPoint() {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = 0x4310;
  DosIntCall(0x2F, &r, &r);
  return uint32_t{r.es} << 16 | r.bx;
}

void Call(uint32_t entry, Registers& regs) {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = regs.ax;
  r.bx = regs.bx;
  r.dx = regs.dx;
  if (!FarIsNull(regs.dsSi)) {  // DS:SI only where the function takes it
    r.ds = regs.dsSi.seg;
    r.si = regs.dsSi.off;
  }
  DosFarCall(entry, &r, &r);
  regs.ax = r.ax;
  regs.bx = r.bx;
  regs.dx = r.dx;
}

}  // namespace xms
