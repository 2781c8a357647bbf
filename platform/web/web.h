// The inside of the web port: what its display, clock, keyboard and end share.
//
// The page around the program (page/vga-page.js) is reached through the functions the
// sources here declare with EM_JS; it owns the canvas, the key queue and the capture.
#ifndef PLATFORM_WEB_WEB_H
#define PLATFORM_WEB_WEB_H

#include <stdint.h>

namespace webport {

// Appends "MS event" to the page's capture (window.vgaCapture), MS being whole
// milliseconds since the program started.
void Capture(const char* event);

// Tells the clock that the program did work (showed a picture) since its last reading:
// the next reading is then taken at once, as the caller is not polling.
void NoteWorkDone();

// Whether a key waits in the page's queue (the key read would not wait).
bool KeyWaiting();

}  // namespace webport

#endif
