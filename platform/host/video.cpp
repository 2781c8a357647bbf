// The VGA of the host port (BIOS mode and DAC services, video memory): mode 13h is a
// window showing the 320 x 200 picture, mode 3 closes it again and leaves the terminal to
// the program.
//
// Setting mode 13h clears video memory and every DAC register to 0, so the window is
// black until the player uploads its palette and shows a picture. The DAC keeps 6-bit
// values; register value v shows as the 8-bit level (v << 2) | (v >> 4), 63 as 255
// (lib/vga_colour).
// Without a usable display the first mode 13h reports it on stderr and ends the program
// with status 2.
#include "platform/video.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "display.h"
#include "errors/error_registry.h"
#include "lib/vga_colour/vga_colour.h"

namespace sdlport {
namespace {

constexpr uint8_t NoDisplayStatus = 2;

uint8_t videoMemory[vga::ScreenBytes];
uint8_t dac[DacBytes];
uint32_t colours[256];  // DAC register -> ARGB8888

void SetColour(int reg) {
  using vga_colour::Level8;
  const uint8_t* c = dac + 3 * reg;
  colours[reg] = 0xFF000000u | uint32_t{Level8(c[0])} << 16 | uint32_t{Level8(c[1])} << 8 |
                 uint32_t{Level8(c[2])};
}

void ResetDac() {
  std::memset(dac, 0, sizeof dac);
  for (int reg = 0; reg < 256; ++reg) SetColour(reg);
}

}  // namespace

const uint8_t* DacValues() { return dac; }
const uint32_t* ColourTable() { return colours; }
const uint8_t* VideoBytes() { return videoMemory; }

}  // namespace sdlport

namespace bios {

void SetVideoMode(uint8_t mode) {
  using namespace sdlport;
  CaptureMode(mode);
  if (mode != ModeVga256) {
    CloseWindow();
    return;
  }
  std::memset(videoMemory, 0, sizeof videoMemory);
  ResetDac();
  if (!WindowOpen()) {
    std::string error;
    if (!OpenWindow(&error)) {
      std::fprintf(stderr, "%s: no display: %s\n", program_invocation_short_name, error.c_str());
      std::fflush(stderr);
      EndProgram(NoDisplayStatus);
    }
  }
  SetPicture(videoMemory, colours);
  SurfaceReplaced();
  Present(true);
  HandleEvents(0);
}

void SetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
  using namespace sdlport;
  const uint16_t set = platform::SetDacRegisters(dac, first, count, table);
  for (uint16_t i = 0; i < set; ++i) SetColour((first + i) & 0xFF);
}

}  // namespace bios

namespace vga {

FarPtr VideoMemory() { return FarPtr{sdlport::videoMemory, static_cast<uint32_t>(ScreenBytes), 0}; }

void PictureWritten() {
  using namespace sdlport;
  if (WindowOpen()) {
    SetPicture(videoMemory, colours);
    Present(false);
  }
  CapturePicture(videoMemory, dac);
  NoteWorkDone();
}

}  // namespace vga
