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
// changes only when the DAC does, and then one of two ways of scaling:
//   - with a renderer that has a graphics processor behind it: one upload of the 320 x 200
//     texture and two copies on the renderer (the enlargement into a target texture, then
//     the linear copy into place);
//   - without one (no graphics device on the machine, SDL's software renderer, or an
//     OpenGL renderer whose driver rasterizes on the processor), where those copies would
//     cost the processor several milliseconds a picture: no renderer at all. The same two
//     steps are done at once on the processor, straight into the window's surface: each
//     output row is one source row through a table of column runs, or the blend of two
//     such rows, so only about 200 distinct rows are computed a picture, and only the rows
//     whose pixels changed since the last showing are written and handed on.
// Either way the black bars are filled alone, not the whole window. There is no wait for
// the vertical retrace: the player's own clock paces the pictures, and nothing is
// presented again unless a new picture came or the window needs it.
//
// A close request (the window's close button, or an interrupt from the terminal) ends
// the program through the normal teardown with status 0. Without a usable display the
// first mode 13h reports it on stderr and ends the program with status 2.
#include "display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "platform/video.h"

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

bool screenCurrent;  // screen holds pixels (filled only when it is drawn)
bool surfaceOutput;  // no renderer: the picture is scaled into the window surface

// What the window surface holds, so that a showing rewrites only the rows of the screen
// whose pixels changed (a frame of a delta animation changes a few; video memory itself
// is still copied whole by every showing): the pixels it was drawn from and the surface
// it was drawn into. drawnValid is cleared wherever the surface may have been replaced.
uint32_t drawnPixels[vga::ScreenBytes];
SDL_Surface* drawnSurface;
int drawnWidth, drawnHeight;
bool drawnValid;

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
  screenCurrent = false;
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

// ---- Scaling on the processor
//
// The two steps of the renderer's way, per axis: the source is enlarged by the whole
// factor f = ceil(out / in), and output pixel x samples that enlargement linearly at
// (x + 1/2) * f * in / out - 1/2. Each output pixel is thus one source pixel, or where
// the sample falls between two enlarged pixels of different source pixels, a blend of
// the two by a weight in 1/256. When f * in equals out, every sample is a whole pixel.
struct Tap {
  uint16_t first;   // source pixel
  uint16_t second;  // the next source pixel when weight is not 0, else first
  uint16_t weight;  // of second, 0-255
};

void MakeTaps(std::vector<Tap>* taps, int out, int in) {
  taps->resize(static_cast<size_t>(out));
  const int64_t f = (out + in - 1) / in;
  const int64_t enlarged = f * in;
  for (int x = 0; x < out; ++x) {
    Tap& t = (*taps)[static_cast<size_t>(x)];
    if (enlarged == out) {
      t = Tap{static_cast<uint16_t>(x / f), static_cast<uint16_t>(x / f), 0};
      continue;
    }
    // The sample position in 1/256 of an enlarged pixel.
    int64_t u = ((2 * int64_t{x} + 1) * enlarged * 256) / (2 * int64_t{out}) - 128;
    if (u < 0) u = 0;
    const int64_t whole = u >> 8;
    const int64_t next = whole + 1 < enlarged ? whole + 1 : enlarged - 1;
    const uint16_t a = static_cast<uint16_t>(whole / f);
    const uint16_t b = static_cast<uint16_t>(next / f);
    t = Tap{a, b, static_cast<uint16_t>(a == b ? 0 : u & 255)};
  }
}

// p and q mixed, q by weight / 256, channel by channel (alpha stays 255).
inline uint32_t Blend(uint32_t p, uint32_t q, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t rb = ((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * weight) >> 8;
  const uint32_t ag = ((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * weight;
  return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

// A row that lies between two scaled rows: the same blend byte by byte (the channels of
// a pixel are its four bytes), in blocks of 16 bytes that the compiler turns into vector
// instructions.
void BlendRow(uint8_t* __restrict to, const uint8_t* __restrict a, const uint8_t* __restrict b,
              size_t bytes, uint32_t weight) {
  const uint16_t second = static_cast<uint16_t>(weight);
  const uint16_t first = static_cast<uint16_t>(256 - weight);
  const size_t blocks = bytes / 16 * 16;
  for (size_t i = 0; i < blocks; i += 16) {
    for (size_t k = 0; k < 16; ++k) {
      to[i + k] =
          static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(a[i + k] * first) +
                                                     static_cast<uint16_t>(b[i + k] * second)) >>
                               8);
    }
  }
  for (size_t i = blocks; i < bytes; ++i) {
    to[i] = static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(a[i] * first) +
                                                       static_cast<uint16_t>(b[i] * second)) >>
                                 8);
  }
}

// The columns as runs: count output pixels of one source pixel, or (count 1) a blend.
struct Span {
  Tap tap;
  uint16_t count;
};

void MakeSpans(std::vector<Span>* spans, const std::vector<Tap>& taps) {
  spans->clear();
  for (const Tap& t : taps) {
    if (t.weight == 0 && !spans->empty() && spans->back().tap.weight == 0 &&
        spans->back().tap.first == t.first) {
      ++spans->back().count;
    } else {
      spans->push_back(Span{t, 1});
    }
  }
}

std::vector<Tap> rowTaps;
std::vector<Span> columnSpans;
size_t scaledRowPixels;
std::vector<uint32_t> rowCache[2];  // the scaled source rows, by the row number's parity
int rowCached[2];

const uint32_t* ScaledRow(int row) {
  std::vector<uint32_t>& line = rowCache[row & 1];
  if (rowCached[row & 1] == row) return line.data();
  const uint32_t* source = pixels + row * Width;
  line.resize(scaledRowPixels);
  uint32_t* to = line.data();
  for (const Span& span : columnSpans) {
    const uint32_t p = source[span.tap.first];
    if (span.tap.weight != 0) {
      *to++ = Blend(p, source[span.tap.second], span.tap.weight);
      continue;
    }
    for (uint16_t k = 0; k < span.count; ++k) *to++ = p;
  }
  rowCached[row & 1] = row;
  return line.data();
}

// Taps and column runs for the current size of the picture on the screen.
int tapsWidth, tapsHeight;

void PrepareTaps(int w, int h) {
  if (tapsWidth == w && tapsHeight == h) return;
  std::vector<Tap> columnTaps;
  MakeTaps(&columnTaps, w, Width);
  MakeSpans(&columnSpans, columnTaps);
  scaledRowPixels = columnTaps.size();
  MakeTaps(&rowTaps, h, Height);
  tapsWidth = w;
  tapsHeight = h;
}

// Scales pixels to w x h 32-bit pixels (ARGB8888 or RGB888) at memory, pitch bytes a row.
// With changed (one flag per source row), only the output rows drawn from a changed row
// are written; the first and last of the rows written go to *first and *last (*first
// stays above *last when none is).
void ScaleOnProcessor(uint8_t* memory, int pitch, int w, int h, const bool* changed, int* first,
                      int* last) {
  PrepareTaps(w, h);
  rowCached[0] = rowCached[1] = -1;
  *first = h;
  *last = -1;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const Tap& t = rowTaps[static_cast<size_t>(y)];
    if (changed != nullptr && !changed[t.first] && (t.weight == 0 || !changed[t.second])) continue;
    if (*first > y) *first = y;
    *last = y;
    uint8_t* to = memory + static_cast<ptrdiff_t>(y) * pitch;
    const uint32_t* upper = ScaledRow(t.first);
    if (t.weight == 0) {
      std::memcpy(to, upper, rowBytes);
      continue;
    }
    const uint32_t* lower = ScaledRow(t.second);
    BlendRow(to, reinterpret_cast<const uint8_t*>(upper), reinterpret_cast<const uint8_t*>(lower),
             rowBytes, t.weight);
  }
}

// The black bars around place in an output of width x height, when there are any.
int Bars(int width, int height, const SDL_Rect& place, SDL_Rect* bars) {
  int n = 0;
  if (place.y > 0) bars[n++] = SDL_Rect{0, 0, width, place.y};
  if (place.y + place.h < height)
    bars[n++] = SDL_Rect{0, place.y + place.h, width, height - place.y - place.h};
  if (place.x > 0) bars[n++] = SDL_Rect{0, place.y, place.x, place.h};
  if (place.x + place.w < width)
    bars[n++] = SDL_Rect{place.x + place.w, place.y, width - place.x - place.w, place.h};
  return n;
}

// The picture in the window surface; false when the surface cannot be had or written.
// *whole tells whether all of it was drawn, else *band holds the rows that were.
bool DrawSurface(bool* whole, SDL_Rect* band) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  const SDL_Rect place = PictureRect(surface->w, surface->h);
  const uint32_t format = surface->format->format;
  const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  *whole = !(direct && drawnValid && surface == drawnSurface && surface->w == drawnWidth &&
             surface->h == drawnHeight);
  *band = SDL_Rect{place.x, place.y, place.w, 0};
  if (*whole) {
    SDL_Rect bars[4];
    const int n = Bars(surface->w, surface->h, place, bars);
    if (n > 0) SDL_FillRects(surface, bars, n, SDL_MapRGB(surface->format, 0, 0, 0));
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
    ScaleOnProcessor(at, surface->pitch, place.w, place.h, changed, &first, &last);
    std::memcpy(drawnPixels, pixels, sizeof drawnPixels);
    drawnSurface = surface;
    drawnWidth = surface->w;
    drawnHeight = surface->h;
    drawnValid = true;
  } else {
    // Any other layout: scaled as ARGB8888 first, then converted into place.
    static std::vector<uint8_t> staging;
    staging.resize(static_cast<size_t>(place.w) * static_cast<size_t>(place.h) * 4);
    ScaleOnProcessor(staging.data(), place.w * 4, place.w, place.h, nullptr, &first, &last);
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
  const SDL_Rect place = PictureRect(outWidth, outHeight);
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
  SDL_Rect bars[4];
  const int n = Bars(outWidth, outHeight, place, bars);
  if (n > 0) SDL_RenderFillRects(renderer, bars, n);
  SDL_RenderCopy(renderer, source, nullptr, &place);
}

// Puts the picture on the screen. all: the whole window, as after a window event;
// otherwise, on the window surface, only the rows that changed since the last time.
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

void ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  drawnValid = false;
  presentPending = true;
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      EndProgram(0);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) EndProgram(0);
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESIZED)
        drawnValid = false;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
        presentPending = true;
      break;
    case SDL_RENDER_TARGETS_RESET:  // the enlargement is drawn anew at every presentation
      presentPending = true;
      break;
    case SDL_RENDER_DEVICE_RESET:  // every texture is lost
      if (renderer != nullptr) {
        DestroyTextures();
        CreateScreenTexture();
      }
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
  if (presentPending) Present(true);
  QueueScheduledKeys();
}

const uint8_t* DacValues() { return dac; }
const uint32_t* ColourTable() { return colours; }
SDL_Window* Window() { return window; }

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
    screenCurrent = false;
  }
  drawnValid = false;
  Present(true);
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
    screenCurrent = false;
    Present(false);
  }
  CapturePicture(videoMemory, dac);
  NoteWorkDone();
}

}  // namespace vga
