// The BIOS video services (INT 10h: mode, DAC block) and the VGA frame buffer of the hosted
// ports, over video memory and a DAC in host memory; each port's display shows them
// (video.h).
#include "platform/hosted/video.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/hosted/fnv1a.h"
#include "platform/video.h"

namespace {

using hosted::DacBytes;
using hosted::DacRegisters;

uint8_t videoMemory[vga::ScreenBytes];
uint8_t dac[DacBytes];

}  // namespace

namespace hosted {

const uint8_t* VideoBytes() { return videoMemory; }
const uint8_t* DacValues() { return dac; }

}  // namespace hosted

namespace bios {

void SetVideoMode(uint8_t mode) {
  char event[16];
  snprintf(event, sizeof event, "mode %x", static_cast<unsigned>(mode));
  hosted::Capture(event);
  if (mode == ModeVga256) {
    memset(videoMemory, 0, sizeof videoMemory);
    memset(dac, 0, sizeof dac);
    hosted::ShowDac(0, DacRegisters);
  }
  hosted::ShowMode(mode);
}

// Registers first .. first + count - 1 from table (three bytes each), their index wrapping
// at 256; of a count above 256 only the first 256 registers' worth, as further ones would
// only set the same registers again.
void SetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
  if (count > DacRegisters) count = DacRegisters;
  uint8_t values[DacBytes];
  FarCopyToNear(values, table, static_cast<uint16_t>(count * 3));
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t reg = (first + i) & 0xFF;
    for (int c = 0; c < 3; ++c) dac[3 * reg + c] = values[3 * i + c] & 0x3F;
  }
  hosted::ShowDac(first, count);
}

}  // namespace bios

namespace vga {

FarPtr VideoMemory() { return FarPtr{videoMemory, static_cast<uint32_t>(ScreenBytes), 0}; }

void PictureWritten() {
  hosted::ShowPicture();
  if (hosted::Capturing()) {
    const std::string event = "show " + HashHex(Fnv1a64(videoMemory, ScreenBytes)) + " " +
                              HashHex(Fnv1a64(dac, DacBytes));
    hosted::Capture(event.c_str());
  }
  hosted::NoteWorkDone();
}

}  // namespace vga
