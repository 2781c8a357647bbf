// The VGA of the web port as the page shows it (over platform/hosted/video.h): mode 13h is
// the page's canvas (320 x 200 pixels in its backing store), mode 3 leaves the last picture
// dimmed as the page's end state.
//
// Each showing hands the page the 64,000 bytes of video memory and, when they changed, the
// DAC's 768 bytes; the page converts them through a table of the 256 colours into the
// canvas, register value v at the 8-bit level (v << 2) | (v >> 4), as the host window does.
// Scaling (4:3, sharp, letterboxed, resizing with the page) and fullscreen are the page's.
#include "platform/hosted/video.h"

#include <emscripten.h>
#include <stdint.h>

namespace {

bool dacChanged = true;  // since the page was last given the DAC

}  // namespace

EM_JS(void, WebPageSetMode, (int mode), { vgaPage.setMode(mode); });

EM_JS(void, WebPagePresent, (const uint8_t* picture, const uint8_t* registers, int changed), {
  vgaPage.present(HEAPU8.subarray(picture, picture + 64000),
                  changed ? HEAPU8.subarray(registers, registers + 768) : null);
});

namespace hosted {

void ShowMode(uint8_t mode) { WebPageSetMode(mode); }

void ShowDac(uint16_t, uint16_t) { dacChanged = true; }

void ShowPicture() {
  WebPagePresent(VideoBytes(), DacValues(), dacChanged ? 1 : 0);
  dacChanged = false;
}

}  // namespace hosted
