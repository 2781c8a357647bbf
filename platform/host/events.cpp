// The window's events: close requests, changes of size and exposure, renderer resets, and
// the keys, of which two are the display's own and never reach the key queue: Alt+Enter
// (and keypad Enter) switches full screen, Ctrl+F5 takes a screenshot.
//
// A close request (the window's close button, or an interrupt from the terminal) ends
// the program through the normal teardown with status 0.
#include "display.h"
#include "errors/error_registry.h"

namespace sdlport {
namespace {

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      EndProgram(0);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) EndProgram(0);
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESIZED)
        SurfaceReplaced();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
        PresentLater();
      break;
    case SDL_RENDER_TARGETS_RESET:  // the enlargement is drawn anew at every presentation
      PresentLater();
      break;
    case SDL_RENDER_DEVICE_RESET:  // every texture is lost
      RenderDeviceReset();
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode sym = e.key.keysym.sym;
      const uint16_t mod = e.key.keysym.mod;
      if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0) {
        if (e.key.repeat == 0) ToggleFullscreen();
      } else if (sym == SDLK_F5 && (mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0) {
        if (e.key.repeat == 0) SaveScreenshot(hosted::VideoBytes(), hosted::DacValues());
      } else {
        KeyDown(e.key);
      }
      break;
    }
    case SDL_TEXTINPUT:
      TextInput(e.text.text);
      break;
    default:
      break;
  }
}

}  // namespace

void HandleEvents(int timeoutMs) {
  QueueScheduledKeys();
  if (!WindowOpen()) return;
  const int64_t untilKey = MillisToScheduledKey();
  if (untilKey >= 0 && untilKey < timeoutMs) timeoutMs = static_cast<int>(untilKey);
  SDL_Event e;
  int got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) : SDL_PollEvent(&e);
  while (got != 0) {
    HandleEvent(e);
    got = SDL_PollEvent(&e);
  }
  PresentIfPending();
  QueueScheduledKeys();
}

}  // namespace sdlport
