// The capture of the web port: the page's array window.vgaCapture gets one line per
// display event, with the same words as the host's VGA_CAPTURE file:
//   MS mode M         a video mode set, M in lowercase hex without leading zeros (13, 3)
//   MS show IDX PAL   a picture shown: FNV-1a 64 hashes of the 64,000 bytes of video
//                     memory and of the 768 DAC bytes (6-bit values)
//   MS key            the key read took a key
//   MS exit N         the program ended with exit status N
// MS is whole milliseconds since the program started, on the page's monotonic clock.
#include <emscripten.h>

#include "web.h"

EM_JS(void, WebPageCapture, (const char* event), { vgaPage.capture(UTF8ToString(event)); });

namespace webport {
void Capture(const char* event) { WebPageCapture(event); }
}  // namespace webport
