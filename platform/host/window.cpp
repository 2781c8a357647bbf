// The window of mode 13h and the two ways the picture is put into it.
//
// The picture is shown at the 4:3 proportion of a VGA monitor, as large as the window
// allows and letterboxed in black, scaled sharply (scaler.h). The window starts at
// 960 x 720 (smaller when the screen is), can be resized, and Alt+Enter switches between it
// and full screen. The user may ask for other scaling and for the picture's own shape:
//   VGA_SCALE=sharp|integer|smooth   (sharp by default; see scaler.h)
//   VGA_ASPECT=on|off                (on: 4:3; off: 320:200, the window starting at 960 x 600)
//
// With a renderer that has a graphics processor behind it, the scaler's two steps are done
// on the renderer: the 320 x 200 texture is enlarged into a target texture by whole
// factors, which is then copied into place with linear filtering. Without one there is no
// renderer at all, and the scaler writes into the window surface, rewriting only the rows
// whose pixels changed since the last showing (docs/performance.md has the figures). Either
// way the black bars are filled alone, not the whole window, and nothing waits for the
// vertical retrace: the player's clock paces the pictures.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "display.h"
#include "platform/video.h"
#include "scaler.h"

namespace sdlport {
namespace {

constexpr int Width = vga::ScreenWidth;
constexpr int Height = vga::ScreenHeight;
constexpr int DefaultScale = 3;

uint32_t pixels[vga::ScreenBytes];  // the picture to show, as the texture holds it

bool videoStarted;
SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* screen;  // Width x Height, streaming, nearest
SDL_Texture* scaled;  // a whole-factor enlargement of screen, render target, linear
int scaledWidth, scaledHeight;
bool targetsUsable;
int maxTextureWidth, maxTextureHeight;
bool presentPending;

bool screenCurrent;  // screen holds pixels (filled only when it is drawn)
bool surfaceOutput;  // no renderer: the picture is scaled into the window surface
scaler::Scaler processorScaler;
scaler::Presentation presentation;

// What the window surface holds, so that a showing rewrites only the rows of the screen
// whose pixels changed (a frame of a delta animation changes a few; video memory itself
// is still copied whole by every showing): the pixels it was drawn from and the surface
// it was drawn into. drawnValid is cleared wherever the surface may have been replaced.
uint32_t drawnPixels[vga::ScreenBytes];
SDL_Surface* drawnSurface;
int drawnWidth, drawnHeight;
bool drawnValid;

SDL_Rect ToSdl(const scaler::Rect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

// One presentation setting from the environment: the index of its value among names, or
// the default (0) with a line on stderr when it is none of them.
int Setting(const char* variable, std::initializer_list<const char*> names) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return 0;
  int index = 0;
  for (const char* name : names) {
    if (SDL_strcasecmp(value, name) == 0) return index;
    ++index;
  }
  std::fprintf(stderr, "%s: cannot read \"%s\"; using %s\n", variable, value, *names.begin());
  return 0;
}

scaler::Presentation PresentationFromEnvironment() {
  scaler::Presentation p;
  constexpr scaler::Scaling scalings[] = {scaler::Scaling::Sharp, scaler::Scaling::Integer,
                                          scaler::Scaling::Smooth};
  p.scaling = scalings[Setting("VGA_SCALE", {"sharp", "integer", "smooth"})];
  p.aspect = Setting("VGA_ASPECT", {"on", "off"}) == 0;
  return p;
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
  SDL_SetTextureScaleMode(screen, presentation.scaling == scaler::Scaling::Smooth
                                      ? SDL_ScaleModeLinear
                                      : SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(screen, SDL_BLENDMODE_NONE);
  screenCurrent = false;
  return true;
}

void CloseAtExit() {
  CloseWindow();
  SDL_Quit();
}

// True for a renderer that draws on the processor: SDL's software renderer, and an
// OpenGL renderer whose driver rasterizes in software (as on a machine without a
// graphics processor).
bool RasterizesInSoftware(SDL_Renderer* r) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0) return true;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (info.name == nullptr) return false;
  const std::string name = info.name;
  if (name.rfind("opengl", 0) != 0) return false;  // opengl, opengles2, opengles
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int GlRenderer = 0x1F01;
  const unsigned char* text = getString(GlRenderer);
  if (text == nullptr) return false;
  const std::string what = reinterpret_cast<const char*>(text);
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader"})
    if (what.find(soft) != std::string::npos) return true;
  return false;
}

// Whether a renderer of a graphics processor can exist here: its driver is reached through
// a device node, or the user names a renderer. Otherwise no renderer is tried at all: an
// OpenGL one would run on a software rasterizer, whose threads, once started, cost the
// processor time for the rest of the run even when the renderer is put away again.
bool GraphicsProcessorReachable() {
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr) return true;
  return access("/dev/dri", F_OK) == 0 || access("/dev/nvidiactl", F_OK) == 0;
}

// Starts SDL's video on a display the user can see. SDL falls back on its drivers without
// a screen (offscreen, dummy) when it finds no other, and a run there would play unseen and
// then wait for a key for ever: those are used only when SDL_VIDEODRIVER asks for them.
// The X11 and Wayland drivers are tried only where their variable names a display (the
// Wayland client library reports a missing one on stderr by itself); drivers that need
// neither, such as a console's, are tried as SDL orders them.
bool StartVideo(std::string* error) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (requested != nullptr && *requested != '\0') {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    *error = SDL_GetError();
    return false;
  }
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  std::string reason;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if ((name == "x11" && !set("DISPLAY")) || (name == "wayland" && !set("WAYLAND_DISPLAY")))
      continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started) return true;
    if (!reason.empty()) continue;
    if (name == "x11") {
      reason = std::string("cannot open the X display ") + std::getenv("DISPLAY");
    } else if (name == "wayland") {
      reason = std::string("cannot reach the Wayland display ") + std::getenv("WAYLAND_DISPLAY");
    } else {
      reason = name + ": " + SDL_GetError();
    }
  }
  if (reason.empty() || (!set("DISPLAY") && !set("WAYLAND_DISPLAY")))
    reason =
        "neither DISPLAY nor WAYLAND_DISPLAY is set (to play unseen: SDL_VIDEODRIVER=dummy with "
        "VGA_KEYS=0, a key that ends the run after the last frame)";
  *error = reason;
  return false;
}

// The texture to scale into place: the whole-factor enlargement drawn from screen, or
// screen itself when its size is already a whole multiple or targets cannot be used, and
// for the scalings that take one step.
SDL_Texture* Enlarged(const SDL_Rect& place) {
  const scaler::Factors f =
      scaler::WholeFactors(place.w, place.h, Width, Height, maxTextureWidth, maxTextureHeight);
  if (presentation.scaling != scaler::Scaling::Sharp || !targetsUsable ||
      (f.x * Width == place.w && f.y * Height == place.h) || f.x * f.y == 1)
    return screen;
  if (scaled == nullptr || scaledWidth != f.x * Width || scaledHeight != f.y * Height) {
    if (scaled != nullptr) SDL_DestroyTexture(scaled);
    scaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               f.x * Width, f.y * Height);
    if (scaled == nullptr) {
      targetsUsable = false;
      scaledWidth = scaledHeight = 0;
      return screen;
    }
    scaledWidth = f.x * Width;
    scaledHeight = f.y * Height;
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

// The picture in the window surface; false when the surface cannot be had or written.
// *whole tells whether all of it was drawn, else *band holds the rows that were.
bool DrawSurface(bool* whole, SDL_Rect* band) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  const scaler::Rect place = scaler::PictureRect(surface->w, surface->h, presentation);
  const uint32_t format = surface->format->format;
  const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  *whole = !(direct && drawnValid && surface == drawnSurface && surface->w == drawnWidth &&
             surface->h == drawnHeight);
  *band = SDL_Rect{place.x, place.y, place.w, 0};
  if (*whole) {
    scaler::Rect bars[4];
    SDL_Rect rects[4];
    const int n = scaler::Bars(surface->w, surface->h, place, bars);
    for (int i = 0; i < n; ++i) rects[i] = ToSdl(bars[i]);
    if (n > 0) SDL_FillRects(surface, rects, n, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  drawnValid = false;
  if (place.w <= 0 || place.h <= 0) return true;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  int first = 0, last = 0;
  if (direct) {
    bool changed[Height];
    for (int row = 0; row < Height; ++row) {
      changed[row] = *whole || std::memcmp(pixels + row * Width, drawnPixels + row * Width,
                                           Width * sizeof pixels[0]) != 0;
    }
    uint8_t* at = static_cast<uint8_t*>(surface->pixels) +
                  static_cast<ptrdiff_t>(place.y) * surface->pitch + place.x * 4;
    processorScaler.Scale(pixels, Width, Height, at, surface->pitch, place.w, place.h, changed,
                          &first, &last, presentation.scaling);
    std::memcpy(drawnPixels, pixels, sizeof drawnPixels);
    drawnSurface = surface;
    drawnWidth = surface->w;
    drawnHeight = surface->h;
    drawnValid = true;
  } else {
    // Any other layout: scaled as ARGB8888 first, then converted into place.
    static std::vector<uint8_t> staging;
    staging.resize(static_cast<size_t>(place.w) * static_cast<size_t>(place.h) * 4);
    processorScaler.Scale(pixels, Width, Height, staging.data(), place.w * 4, place.w, place.h,
                          nullptr, &first, &last, presentation.scaling);
    uint8_t* at = static_cast<uint8_t*>(surface->pixels) +
                  static_cast<ptrdiff_t>(place.y) * surface->pitch +
                  place.x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(place.w, place.h, SDL_PIXELFORMAT_ARGB8888, staging.data(), place.w * 4,
                      format, at, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (last >= first) *band = SDL_Rect{place.x, place.y + first, place.w, last - first + 1};
  return true;
}

// The picture on the renderer's back buffer.
void DrawRenderer() {
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
  const scaler::Rect placed = scaler::PictureRect(outWidth, outHeight, presentation);
  const SDL_Rect place = ToSdl(placed);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  if (place.w <= 0 || place.h <= 0) {
    SDL_RenderClear(renderer);
    return;
  }
  if (!screenCurrent) {
    SDL_UpdateTexture(screen, nullptr, pixels, Width * 4);
    screenCurrent = true;
  }
  SDL_Texture* source = Enlarged(place);
  scaler::Rect bars[4];
  SDL_Rect rects[4];
  const int n = scaler::Bars(outWidth, outHeight, placed, bars);
  for (int i = 0; i < n; ++i) rects[i] = ToSdl(bars[i]);
  if (n > 0) SDL_RenderFillRects(renderer, rects, n);
  SDL_RenderCopy(renderer, source, nullptr, &place);
}

}  // namespace

bool OpenWindow(std::string* error) {
  static bool exitHandlerSet = false;
  if (!exitHandlerSet) {
    std::atexit(CloseAtExit);
    exitHandlerSet = true;
  }
  if (!StartVideo(error)) return false;
  videoStarted = true;
  presentation = PresentationFromEnvironment();
  drawnValid = false;

  const int shapeWidth = scaler::AspectWidth, shapeHeight = scaler::ShapeHeight(presentation);
  int scale = DefaultScale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale > 1 && (shapeWidth * scale > usable.w || shapeHeight * scale > usable.h)) --scale;
  }
  window = SDL_CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED,
                            SDL_WINDOWPOS_CENTERED, shapeWidth * scale, shapeHeight * scale,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window != nullptr) {
    SDL_SetWindowMinimumSize(window, shapeWidth, shapeHeight);
    // Without a renderer of a graphics processor the window surface is drawn: kept in
    // memory the program writes, not drawn through an OpenGL texture (on a software
    // rasterizer the very cost this way avoids). Set before any renderer is tried, as a
    // software renderer takes the window surface at once.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (GraphicsProcessorReachable()) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer != nullptr && RasterizesInSoftware(renderer)) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
    }
  }
  bool drawable = false;
  if (renderer != nullptr) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
      targetsUsable = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
      maxTextureWidth = info.max_texture_width;
      maxTextureHeight = info.max_texture_height;
    }
    drawable = CreateScreenTexture();
  } else if (window != nullptr) {
    surfaceOutput = true;
    drawable = SDL_GetWindowSurface(window) != nullptr;
  }
  if (!drawable) {
    *error = SDL_GetError();
    CloseWindow();
    return false;
  }
  SDL_StartTextInput();
  return true;
}

void CloseWindow() {
  DestroyTextures();
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  renderer = nullptr;
  window = nullptr;
  surfaceOutput = false;
  drawnValid = false;
  if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted = false;
}

bool WindowOpen() { return window != nullptr; }
SDL_Window* Window() { return window; }

void SetPicture(const uint8_t* picture, const uint32_t* colours) {
  for (int i = 0; i < vga::ScreenBytes; ++i) pixels[i] = colours[picture[i]];
  screenCurrent = false;
}

void Present(bool all) {
  presentPending = false;
  if (surfaceOutput) {
    bool whole = false;
    SDL_Rect band;
    if (!DrawSurface(&whole, &band)) return;
    if (all || whole) {
      SDL_UpdateWindowSurface(window);
    } else if (band.h > 0) {
      SDL_UpdateWindowSurfaceRects(window, &band, 1);
    }
    return;
  }
  if (renderer == nullptr) return;
  DrawRenderer();
  SDL_RenderPresent(renderer);
}

void PresentIfPending() {
  if (presentPending) Present(true);
}

void PresentLater() { presentPending = true; }

void SurfaceReplaced() { drawnValid = false; }

void RenderDeviceReset() {
  if (renderer != nullptr) {
    DestroyTextures();
    CreateScreenTexture();
  }
  presentPending = true;
}

void ToggleFullscreen() {
  if (window == nullptr) return;
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  hosted::Capture(full ? "fullscreen off" : "fullscreen on");
  drawnValid = false;
  presentPending = true;
}

bool ReadOutput(std::vector<uint32_t>* out, int* width, int* height) {
  if (surfaceOutput) {
    bool whole = false;
    SDL_Rect band;
    if (!DrawSurface(&whole, &band)) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    *width = surface->w;
    *height = surface->h;
    out->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const bool read =
        SDL_ConvertPixels(*width, *height, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_ARGB8888, out->data(), *width * 4) == 0;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    return read;
  }
  if (renderer == nullptr) return false;
  DrawRenderer();
  SDL_GetRendererOutputSize(renderer, width, height);
  out->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0);
  const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out->data(),
                                         *width * 4) == 0;
  SDL_RenderPresent(renderer);
  return read;
}

}  // namespace sdlport
