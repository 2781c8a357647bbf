// BIOS video services (INT 10h: mode, DAC block) and the VGA frame buffer at A000:0000.
#include "platform/video.h"

#include "regs.h"

namespace bios {

void SetVideoMode(uint8_t mode) {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = dos::Pair(0x00, mode);
  DosIntCall(0x10, &r, &r);
}

void SetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
  dos::Regs r;
  dos::InitRegs(r);
  r.ax = 0x1012;
  r.bx = first;
  r.cx = count;
  r.es = table.seg;
  r.dx = table.off;
  DosIntCall(0x10, &r, &r);
}

}  // namespace bios

namespace vga {

FarPtr VideoMemory() { return FarPtr{0, 0xA000}; }

// The VGA shows video memory as it is written.
void PictureWritten() {}

}  // namespace vga
