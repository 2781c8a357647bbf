// The VGA of the hosted ports (the host's window, the web page): video memory and the DAC
// in host memory, under the BIOS video services and vga::VideoMemory (video.cpp), and what
// each port's display gives them: its present steps, its capture and its clock's note.
//
// Setting mode 13h clears video memory and every DAC register to 0, so the screen is black
// until the program uploads its palette and shows a picture; mode 3 leaves both as they
// are. The DAC keeps the low 6 bits of each value it is given.
//
// The capture: a port that keeps one records a line "MS EVENT" for each display event, MS
// being whole milliseconds since the program started, with these words:
//   mode M         a video mode set, M in lowercase hex without leading zeros (13, 3)
//   show IDX PAL   a picture shown: FNV-1a 64 hashes (16 lowercase hex digits) of the
//                  64,000 bytes of video memory and of the 768 DAC bytes (6-bit values)
//   key            the key read took a key
// and the port's own (the host's fullscreen on and off, the page's exit N).
#ifndef PLATFORM_HOSTED_VIDEO_H
#define PLATFORM_HOSTED_VIDEO_H

#include <stdint.h>

namespace hosted {

constexpr uint16_t DacRegisters = 256;
constexpr uint16_t DacBytes = 3 * DacRegisters;  // red, green, blue per register

// The 64,000 bytes of video memory, and the DAC's registers as 6-bit values, red, green,
// blue each.
const uint8_t* VideoBytes();
const uint8_t* DacValues();

// ---- What each port's display defines

// A video mode was set (bios::SetVideoMode), video memory and the DAC already as it leaves
// them: the display shows the mode (13h: a black screen; any other: text, the picture
// put away).
void ShowMode(uint8_t mode);

// DAC registers first .. first + count - 1, wrapping at 256, were set (count at most 256).
void ShowDac(uint16_t first, uint16_t count);

// A whole picture was written to video memory (vga::PictureWritten): the display shows it
// with the DAC's colours.
void ShowPicture();

// Whether the port records a capture now (the hashes of a showing are spared otherwise),
// and one line of it: event is the line's words without its time.
bool Capturing();
void Capture(const char* event);

// Tells the clock that the program did work (showed a picture) since its last reading: the
// next reading is then taken at once, as the caller is not polling.
void NoteWorkDone();

}  // namespace hosted

#endif
