// The VGA's colour levels: the DAC keeps 6 bits of each component, and the screen shows a
// value v at the 8-bit level (v << 2) | (v >> 4), 0 as 0 and 63 as 255 with the steps
// between spread evenly, as DOSBox shows them too. The one definition for the host's
// window, the PNG pictures and the encoder's measures. A header alone, which includes
// nothing of the project, so that every host library and program may use it.
#ifndef LIB_VGA_COLOUR_VGA_COLOUR_H
#define LIB_VGA_COLOUR_VGA_COLOUR_H

#include <cstdint>

namespace vga_colour {

// The 8-bit level of the DAC value v. Of v only the low 6 bits count, as the DAC keeps
// no more.
constexpr uint8_t Level8(uint8_t v) {
  return static_cast<uint8_t>((v & 0x3F) << 2 | (v & 0x3F) >> 4);
}

}  // namespace vga_colour

#endif
