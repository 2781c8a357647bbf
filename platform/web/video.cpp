// The VGA of the web port: mode 13h is the page's canvas (320 x 200 pixels in its
// backing store), mode 3 leaves the last picture dimmed as the page's end state.
//
// Video memory and the DAC live here, in the program's memory. Setting mode 13h clears
// both to 0, so the canvas is black until the player uploads its palette and shows a
// picture. The DAC keeps 6-bit values; the page shows register value v as the 8-bit
// level (v << 2) | (v >> 4), as the host window does. Each showing hands the page the
// 64,000 bytes of video memory and, when they changed, the DAC's 768 bytes; the page
// converts them through a table of the 256 colours into the canvas. Scaling (4:3,
// sharp, letterboxed, resizing with the page) and fullscreen are the page's.
#include <emscripten.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/hosted/dac.h"
#include "platform/hosted/fnv1a.h"
#include "platform/video.h"
#include "web.h"

namespace {

using platform::DacBytes;

uint8_t videoMemory[vga::ScreenBytes];
uint8_t dac[DacBytes];
bool dacChanged = true;

}  // namespace

EM_JS(void, WebPageSetMode, (int mode), { vgaPage.setMode(mode); });

EM_JS(void, WebPagePresent, (const uint8_t* picture, const uint8_t* registers, int changed), {
  vgaPage.present(HEAPU8.subarray(picture, picture + 64000),
                  changed ? HEAPU8.subarray(registers, registers + 768) : null);
});

namespace bios {

void SetVideoMode(uint8_t mode) {
  char event[16];
  snprintf(event, sizeof event, "mode %x", static_cast<unsigned>(mode));  // as the host's capture
  webport::Capture(event);
  if (mode == ModeVga256) {
    memset(videoMemory, 0, sizeof videoMemory);
    memset(dac, 0, sizeof dac);
    dacChanged = true;
  }
  WebPageSetMode(mode);
}

void SetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
  platform::SetDacRegisters(dac, first, count, table);
  dacChanged = true;
}

}  // namespace bios

namespace vga {

FarPtr VideoMemory() { return FarPtr{videoMemory, static_cast<uint32_t>(ScreenBytes), 0}; }

void PictureWritten() {
  WebPagePresent(videoMemory, dac, dacChanged ? 1 : 0);
  dacChanged = false;
  const std::string event =
      "show " + HashHex(Fnv1a64(videoMemory, ScreenBytes)) + " " + HashHex(Fnv1a64(dac, DacBytes));
  webport::Capture(event.c_str());
  webport::NoteWorkDone();
}

}  // namespace vga
