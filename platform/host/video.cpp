// The VGA of the host port as the window shows it (over platform/hosted/video.h): mode 13h
// is a window showing the 320 x 200 picture, mode 3 closes it again and leaves the terminal
// to the program.
//
// Each DAC register's colour is kept as the window shows it: register value v as the 8-bit
// level (v << 2) | (v >> 4), 63 as 255 (lib/vga_colour). Without a usable display the first
// mode 13h reports it on stderr and ends the program with status 2.
#include "platform/video.h"

#include <errno.h>

#include <cstdio>
#include <string>

#include "display.h"
#include "errors/error_registry.h"
#include "lib/vga_colour/vga_colour.h"

namespace sdlport {
namespace {

constexpr uint8_t NoDisplayStatus = 2;

uint32_t colours[256];  // DAC register -> ARGB8888

void SetColour(int reg) {
  using vga_colour::Level8;
  const uint8_t* c = hosted::DacValues() + 3 * reg;
  colours[reg] = 0xFF000000u | uint32_t{Level8(c[0])} << 16 | uint32_t{Level8(c[1])} << 8 |
                 uint32_t{Level8(c[2])};
}

}  // namespace

const uint32_t* ColourTable() { return colours; }

}  // namespace sdlport

namespace hosted {

void ShowMode(uint8_t mode) {
  using namespace sdlport;
  if (mode != bios::ModeVga256) {
    CloseWindow();
    return;
  }
  if (!WindowOpen()) {
    std::string error;
    if (!OpenWindow(&error)) {
      std::fprintf(stderr, "%s: no display: %s\n", program_invocation_short_name, error.c_str());
      std::fflush(stderr);
      EndProgram(NoDisplayStatus);
    }
  }
  SetPicture(VideoBytes(), colours);
  SurfaceReplaced();
  Present(true);
  HandleEvents(0);
}

void ShowDac(uint16_t first, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) sdlport::SetColour((first + i) & 0xFF);
}

void ShowPicture() {
  using namespace sdlport;
  if (!WindowOpen()) return;
  SetPicture(VideoBytes(), colours);
  Present(false);
}

}  // namespace hosted
