// The capture of the web port: the page's array window.vgaCapture gets one line per
// display event, with the words of the hosted ports' capture (platform/hosted/video.h) and
// the page's own:
//   MS exit N         the program ended with exit status N
// MS is whole milliseconds since the program started, on the page's monotonic clock. The
// page always keeps the capture.
#include <emscripten.h>

#include "platform/hosted/video.h"

EM_JS(void, WebPageCapture, (const char* event), { vgaPage.capture(UTF8ToString(event)); });

namespace hosted {
bool Capturing() { return true; }
void Capture(const char* event) { WebPageCapture(event); }
}  // namespace hosted
