// BIOS video services (INT 10h) and the VGA frame buffer, as the player uses them.
#ifndef PLATFORM_VIDEO_H
#define PLATFORM_VIDEO_H

#include <stdint.h>

#include "platform/far.h"

namespace bios {

constexpr uint8_t ModeVga256 = 0x13;  // 320 x 200, 256 colours, one byte per pixel at A000:0000
constexpr uint8_t ModeText = 0x03;    // 80 x 25 colour text

// Set video mode (AH = 00h, AL = mode). The display is in that mode afterwards.
void SetVideoMode(uint8_t mode);

// Set a block of DAC registers (AX = 1012h): registers first .. first + count - 1 from
// table, three bytes (red, green, blue, 6 bits each) per register.
void SetDacBlock(uint16_t first, uint16_t count, FarPtr table);

}  // namespace bios

namespace vga {

constexpr uint16_t ScreenWidth = 320;
constexpr uint16_t ScreenHeight = 200;
constexpr uint16_t ScreenBytes = 64000;

// The frame buffer of mode 13h: A000:0000, ScreenBytes bytes, 320 per row, top row first.
FarPtr VideoMemory();

// Tells the display that a whole picture has been written to VideoMemory. Nothing on
// DOS, where the VGA shows video memory as it is written; the host port presents it.
void PictureWritten();

}  // namespace vga

#endif
