// Presentation of a decoded frame on the VGA.
#include "flic/animation.h"
#include "platform/video.h"
#include "player/player.h"

// A picture of the screen's own width and at least its height is one copy of 64,000 bytes.
// Any other picture is placed at the top left row by row, clipped to the screen, with the
// rest of the screen black: nothing is read beyond the frame buffer.
void CopyPicture(const Animation& a, FarPtr screen) {
  if (a.width == vga::ScreenWidth && a.height >= vga::ScreenHeight) {
    FarCopy(screen, a.frameBuffer, vga::ScreenBytes);
    return;
  }
  uint16_t columns = a.width < vga::ScreenWidth ? a.width : vga::ScreenWidth;
  uint16_t rows = a.height < vga::ScreenHeight ? a.height : vga::ScreenHeight;
  FarPtr from = a.frameBuffer;
  for (uint16_t r = 0; r < vga::ScreenHeight; ++r) {
    FarPtr line = FarAdd(screen, static_cast<uint16_t>(r * vga::ScreenWidth));
    if (r < rows) {
      FarCopy(line, from, columns);
      FarFill(FarAdd(line, columns), 0, static_cast<uint16_t>(vga::ScreenWidth - columns));
      if (r + 1 < rows) from = FarAdd(from, a.width);
    } else {
      FarFill(line, 0, vga::ScreenWidth);
    }
  }
}

int16_t ShowFrame(Animation& animation) {
  if (animation.busy) return 0;
  if (animation.paletteChanged) {
    LoadPalette(animation.palette, 256);
    animation.paletteChanged = 0;
  }
  CopyPicture(animation, vga::VideoMemory());
  vga::PictureWritten();
  return 1;
}

void LoadPalette(const uint8_t* table, uint16_t count) {
  bios::SetDacBlock(0, count,
                    FarFromNear(const_cast<uint8_t*>(table), static_cast<uint16_t>(count * 3)));
}

void SetVideoMode(uint8_t mode) { bios::SetVideoMode(mode); }
