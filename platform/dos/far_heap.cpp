// The far heap: blocks of conventional memory from DOS (INT 21h AH=48h/49h).
#include "platform/far.h"
#include "regs.h"

namespace platform {

FarPtr FarAlloc(uint32_t size) {
  if (size == 0 || size > FarBlockLimit) return FarNull();
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = dos::Pair(0x48, 0);
  r.bx = static_cast<uint16_t>((size + 15) / 16);  // 65,536 bytes: 4096 paragraphs
  DosIntCall(0x21, &r, &r);
  if (dos::Carry(r)) return FarNull();
  return FarPtr{0, r.ax};
}

void FarFree(FarPtr p) {
  if (FarIsNull(p)) return;
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = dos::Pair(0x49, 0);
  r.es = p.seg;
  DosIntCall(0x21, &r, &r);
}

}  // namespace platform
