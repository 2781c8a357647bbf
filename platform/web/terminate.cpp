// The end of the program (4Ch) in the browser: the capture gets "MS exit N", the page
// shows its end state (the last picture stays, dimmed, with a way to play again), and the
// program's run ends; the page itself stays. Playing again starts a new run of the
// program from its beginning, with fresh memory, as DOS would start it again.
#include <emscripten.h>
#include <stdio.h>

#include "platform/dos.h"
#include "web.h"

EM_JS(void, WebPageEnd, (int status), { vgaPage.end(status); });

namespace dos {

void Terminate(uint8_t status) {
  fflush(nullptr);
  char event[16];
  snprintf(event, sizeof event, "exit %u", static_cast<unsigned>(status));
  webport::Capture(event);
  WebPageEnd(status);
  emscripten_force_exit(status);
}

}  // namespace dos
