// The end of the program (4Ch) in the browser: the capture gets "MS exit N", the page
// shows its end state (the last picture stays, dimmed, with a way to play again), and the
// program's run stops where it is; the page itself stays. Playing again starts a new run of
// the program from its beginning, with fresh memory, as DOS would start it again.
//
// The run stops by waiting on a promise that never settles: the browser gets its thread
// back and the run's memory goes once the page lets go of it. (Leaving through the runtime's
// exit instead throws its exit status through the page's promises, which browsers report as
// an uncaught error.)
#include <emscripten.h>
#include <stdio.h>

#include "platform/dos.h"
#include "platform/hosted/video.h"

EM_JS(void, WebPageEnd, (int status), { vgaPage.end(status); });
EM_ASYNC_JS(void, WebPageStop, (), { await new Promise(function(){}); });

namespace dos {

void Terminate(uint8_t status) {
  fflush(nullptr);
  char event[16];
  snprintf(event, sizeof event, "exit %u", static_cast<unsigned>(status));
  hosted::Capture(event);
  WebPageEnd(status);
  for (;;) WebPageStop();
}

}  // namespace dos
