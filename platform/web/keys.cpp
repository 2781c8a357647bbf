// The keyboard of the web port: the DOS key read (07h) on the page's key queue.
//
// The page keeps a queue like the BIOS keyboard buffer (15 keys; further ones are
// dropped), filled from its keydown events, from clicks and taps on the screen (a Space
// each, so that a phone can end the wait) and from the scheduled keys of ?keys=MS,MS
// (a Space at each of those times since the start). A key gives its character, or 0 and
// its BIOS scan code for a key without one, which the key read returns in two calls as
// DOS does. Keys pressed while the player plays stay queued, so the first of them ends
// the wait after the last frame at once. While the queue is empty the read waits on a
// promise that the next key resolves: the page sleeps until then.
#include <emscripten.h>
#include <stdint.h>

#include "platform/dos.h"
#include "platform/hosted/video.h"
#include "web.h"

// The next key as ascii | scan << 8, taken from the queue; -1 when it is empty.
EM_JS(int, WebPageTakeKey, (), { return vgaPage.takeKey(); });
EM_JS(int, WebPageKeyWaiting, (), { return vgaPage.keyWaiting() ? 1 : 0; });
EM_ASYNC_JS(void, WebPageWaitForKey, (), { await vgaPage.waitForKey(); });

namespace {

// The scan code that the second read of a key without a character returns.
bool secondReadDue;
uint8_t secondRead;

}  // namespace

namespace webport {
bool KeyWaiting() { return secondReadDue || WebPageKeyWaiting() != 0; }
}  // namespace webport

namespace dos {

uint8_t ReadKey() {
  if (secondReadDue) {
    secondReadDue = false;
    return secondRead;
  }
  for (;;) {
    const int key = WebPageTakeKey();
    if (key >= 0) {
      hosted::Capture("key");
      const uint8_t ascii = static_cast<uint8_t>(key & 0xFF);
      if (ascii == 0) {
        secondReadDue = true;
        secondRead = static_cast<uint8_t>(key >> 8);
      }
      return ascii;
    }
    WebPageWaitForKey();
  }
}

}  // namespace dos
