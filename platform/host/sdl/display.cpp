// The VGA of the host port: mode 13h is a window showing the 320 x 200 picture, mode 3
// closes it again and leaves the terminal to the program.
//
// Setting mode 13h clears video memory and every DAC register to 0, so the window is
// black until the player uploads its palette and shows a picture. The DAC keeps 6-bit
// values; register value v shows as the 8-bit level (v << 2) | (v >> 4), 63 as 255.
//
// The window shows the picture with the 4:3 proportion of a VGA monitor (320 x 240),
// as large as the window allows and letterboxed in black. The picture is first
// enlarged by whole factors with nearest-pixel sampling to at least the size on the
// screen, and that enlargement is scaled to the exact size with linear filtering: every
// pixel stays a sharp block, and the uneven 1.2 vertical stretch costs at most one
// softened line of screen pixels at the edges of a block instead of rows of uneven
// height. The window starts at 960 x 720 (smaller when the screen is), can be resized,
// and Alt+Enter switches between it and full screen.
//
// Presenting costs one pass over the picture through a table of the 256 colours, which
// changes only when the DAC does, one texture upload and two copies on the renderer.
// There is no wait for the vertical retrace: the player's own clock paces the pictures.
//
// A close request (the window's close button, or an interrupt from the terminal) ends
// the program through the normal teardown with status 0. Without a usable display the
// first mode 13h reports it on stderr and ends the program with status 2.
#include "display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/video.h"
#include "player/program.h"

namespace sdlport {
namespace {

constexpr int Width = vga::ScreenWidth;
constexpr int Height = vga::ScreenHeight;
constexpr int AspectWidth = 320;  // the shape of the picture on a VGA monitor
constexpr int AspectHeight = 240;
constexpr int DefaultScale = 3;
constexpr uint8_t NoDisplayStatus = 2;

uint8_t videoMemory[vga::ScreenBytes];
uint8_t dac[DacBytes];
uint32_t colours[256];              // DAC register -> ARGB8888
uint32_t pixels[vga::ScreenBytes];  // the picture last shown, as the texture holds it

bool videoStarted;
SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* screen;  // Width x Height, streaming, nearest
SDL_Texture* scaled;  // a whole-factor enlargement of screen, render target, linear
int scaledWidth, scaledHeight;
bool targetsUsable;
int maxTextureWidth, maxTextureHeight;
bool presentPending;

uint8_t Expand(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

void SetColour(int reg) {
  const uint8_t* c = dac + 3 * reg;
  colours[reg] = 0xFF000000u | uint32_t{Expand(c[0])} << 16 | uint32_t{Expand(c[1])} << 8 |
                 uint32_t{Expand(c[2])};
}

void ResetDac() {
  std::memset(dac, 0, sizeof dac);
  for (int reg = 0; reg < 256; ++reg) SetColour(reg);
}

void ConvertPicture() {
  for (int i = 0; i < vga::ScreenBytes; ++i) pixels[i] = colours[videoMemory[i]];
}

void DestroyTextures() {
  if (scaled != nullptr) SDL_DestroyTexture(scaled);
  if (screen != nullptr) SDL_DestroyTexture(screen);
  scaled = screen = nullptr;
  scaledWidth = scaledHeight = 0;
}

bool CreateScreenTexture() {
  screen = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Width,
                             Height);
  if (screen == nullptr) return false;
  SDL_SetTextureScaleMode(screen, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(screen, SDL_BLENDMODE_NONE);
  SDL_UpdateTexture(screen, nullptr, pixels, Width * 4);
  return true;
}

void CloseWindow() {
  DestroyTextures();
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  renderer = nullptr;
  window = nullptr;
  if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted = false;
}

void CloseAtExit() {
  CloseWindow();
  SDL_Quit();
}

// Opens the window with its renderer and texture; on failure returns false with
// the reason in error.
bool OpenWindow(std::string* error) {
  static bool exitHandlerSet = false;
  if (!exitHandlerSet) {
    std::atexit(CloseAtExit);
    exitHandlerSet = true;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  videoStarted = true;

  int scale = DefaultScale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale > 1 && (AspectWidth * scale > usable.w || AspectHeight * scale > usable.h))
      --scale;
  }
  window = SDL_CreateWindow("player", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            AspectWidth * scale, AspectHeight * scale,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window != nullptr) {
    SDL_SetWindowMinimumSize(window, AspectWidth, AspectHeight);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer != nullptr) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
      targetsUsable = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
      maxTextureWidth = info.max_texture_width;
      maxTextureHeight = info.max_texture_height;
    }
  }
  if (renderer == nullptr || !CreateScreenTexture()) {
    *error = SDL_GetError();
    CloseWindow();
    return false;
  }
  SDL_StartTextInput();
  return true;
}

// The largest 4:3 rectangle in the output, centred.
SDL_Rect PictureRect(int outWidth, int outHeight) {
  SDL_Rect r;
  r.w = outWidth;
  if (r.w * AspectHeight > outHeight * AspectWidth) r.w = outHeight * AspectWidth / AspectHeight;
  r.h = r.w * AspectHeight / AspectWidth;
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  return r;
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// The texture to scale into place: the whole-factor enlargement drawn from screen, or
// screen itself when its size is already a whole multiple or targets cannot be used.
SDL_Texture* Enlarged(const SDL_Rect& place) {
  int fx = CeilDiv(place.w, Width), fy = CeilDiv(place.h, Height);
  if (maxTextureWidth > 0)
    while (fx > 1 && fx * Width > maxTextureWidth) --fx;
  if (maxTextureHeight > 0)
    while (fy > 1 && fy * Height > maxTextureHeight) --fy;
  if (!targetsUsable || (fx * Width == place.w && fy * Height == place.h) || fx * fy == 1)
    return screen;
  if (scaled == nullptr || scaledWidth != fx * Width || scaledHeight != fy * Height) {
    if (scaled != nullptr) SDL_DestroyTexture(scaled);
    scaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               fx * Width, fy * Height);
    if (scaled == nullptr) {
      targetsUsable = false;
      scaledWidth = scaledHeight = 0;
      return screen;
    }
    scaledWidth = fx * Width;
    scaledHeight = fy * Height;
    SDL_SetTextureScaleMode(scaled, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(scaled, SDL_BLENDMODE_NONE);
  }
  if (SDL_SetRenderTarget(renderer, scaled) != 0) {
    targetsUsable = false;
    return screen;
  }
  SDL_RenderCopy(renderer, screen, nullptr, nullptr);
  SDL_SetRenderTarget(renderer, nullptr);
  return scaled;
}

void Draw() {
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
  const SDL_Rect place = PictureRect(outWidth, outHeight);
  SDL_Texture* source = place.w > 0 && place.h > 0 ? Enlarged(place) : nullptr;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (source != nullptr) SDL_RenderCopy(renderer, source, nullptr, &place);
}

void Present() {
  presentPending = false;
  if (renderer == nullptr) return;
  Draw();
  SDL_RenderPresent(renderer);
}

void ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  presentPending = true;
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      EndProgram(0);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) EndProgram(0);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
        presentPending = true;
      break;
    case SDL_RENDER_TARGETS_RESET:  // the enlargement is drawn anew at every presentation
      presentPending = true;
      break;
    case SDL_RENDER_DEVICE_RESET:  // every texture is lost
      DestroyTextures();
      CreateScreenTexture();
      presentPending = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode sym = e.key.keysym.sym;
      if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT) != 0) {
        if (e.key.repeat == 0) ToggleFullscreen();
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

bool WindowOpen() { return window != nullptr; }

void HandleEvents(int timeoutMs) {
  QueueScheduledKeys();
  if (window == nullptr) return;
  const int64_t untilKey = MillisToScheduledKey();
  if (untilKey >= 0 && untilKey < timeoutMs) timeoutMs = static_cast<int>(untilKey);
  SDL_Event e;
  int got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) : SDL_PollEvent(&e);
  while (got != 0) {
    HandleEvent(e);
    got = SDL_PollEvent(&e);
  }
  if (presentPending) Present();
  QueueScheduledKeys();
}

const uint8_t* DacValues() { return dac; }
const uint32_t* ColourTable() { return colours; }
SDL_Window* Window() { return window; }

bool ReadOutput(std::vector<uint32_t>* out, int* width, int* height) {
  if (renderer == nullptr) return false;
  Draw();
  SDL_GetRendererOutputSize(renderer, width, height);
  out->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0);
  const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out->data(),
                                         *width * 4) == 0;
  SDL_RenderPresent(renderer);
  return read;
}

}  // namespace sdlport

namespace bios {

void SetVideoMode(uint8_t mode) {
  using namespace sdlport;
  CaptureMode(mode);
  if (mode != ModeVga256) {
    CloseWindow();
    return;
  }
  std::memset(videoMemory, 0, sizeof videoMemory);
  ResetDac();
  ConvertPicture();
  if (window == nullptr) {
    std::string error;
    if (!OpenWindow(&error)) {
      std::fprintf(stderr, "player: no display: %s\n", error.c_str());
      std::fflush(stderr);
      EndProgram(NoDisplayStatus);
    }
  } else {
    SDL_UpdateTexture(screen, nullptr, pixels, Width * 4);
  }
  Present();
  HandleEvents(0);
}

void SetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
  using namespace sdlport;
  if (count > 256) count = 256;  // further registers would only be written again
  uint8_t values[DacBytes];
  FarCopyToNear(values, table, static_cast<uint16_t>(count * 3));
  for (uint16_t i = 0; i < count; ++i) {
    const int reg = (first + i) & 0xFF;  // the DAC's register index wraps
    for (int c = 0; c < 3; ++c) dac[3 * reg + c] = values[3 * i + c] & 0x3F;
    SetColour(reg);
  }
}

}  // namespace bios

namespace vga {

FarPtr VideoMemory() { return FarPtr{sdlport::videoMemory, static_cast<uint32_t>(ScreenBytes), 0}; }

void PictureWritten() {
  using namespace sdlport;
  if (window != nullptr) {
    ConvertPicture();
    SDL_UpdateTexture(screen, nullptr, pixels, Width * 4);
    Present();
  }
  CapturePicture(videoMemory, dac);
  NoteWorkDone();
}

}  // namespace vga
