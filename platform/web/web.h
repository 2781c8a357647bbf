// The inside of the web port: what it offers beyond the platform's services and the hosted
// ports' display hooks (platform/hosted/video.h), which its sources define.
//
// The page around the program (page/vga-page.js) is reached through the functions the
// sources here declare with EM_JS; it owns the canvas, the key queue and the capture.
#ifndef PLATFORM_WEB_WEB_H
#define PLATFORM_WEB_WEB_H

#include <stdint.h>

namespace webport {

// Whether a key waits in the page's queue (the key read would not wait).
bool KeyWaiting();

}  // namespace webport

#endif
