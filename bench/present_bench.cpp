// present_bench: what one showing of a picture costs the host display.
//
//   present_bench [N [S]]  (SDL_VIDEODRIVER chooses the display, as for the player)
//
// Opens the display in mode 13h as the player does, then shows N pictures (default 300)
// in three rounds: new pictures with the palette unchanged; new pictures with all 256
// registers uploaded before each, as a frame with a palette chunk does; and one picture
// in which only a 24 x 24 square changes, as in a small delta. Each showing is the
// player's: the 64,000 bytes written to video memory, then vga::PictureWritten. Printed
// per round: milliseconds of wall time and of processor time (user + system, this
// process) per showing and the median wall time; first the driver, the renderer and the
// window's size and pixel format. Last, for S seconds
// (default 5) it polls the clock as the playback loop does between two showings, and
// prints the processor time that waiting costs, per second and per reading.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "errors/error_registry.h"
#include "platform/dos.h"
#include "platform/far.h"
#include "platform/host/display.h"
#include "platform/video.h"
#include "player/program.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A whole new picture each time, or (sprite) the previous one with a 24 x 24 square moved.
void Round(const char* name, unsigned n, bool palette, bool sprite = false) {
  uint8_t picture[vga::ScreenBytes];
  uint8_t dac[768];
  std::vector<double> each;
  const double cpu0 = CpuSeconds();
  const auto start = Clock::now();
  for (unsigned i = 0; i < n; ++i) {
    if (!sprite || i == 0) {
      for (int p = 0; p < vga::ScreenBytes; ++p)
        picture[p] = static_cast<uint8_t>(p / 320 + p % 320 + i);
    }
    if (sprite) {
      const int x = static_cast<int>(i * 3 % 296), y = static_cast<int>(i * 2 % 176);
      for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) picture[(y + r) * 320 + x + c] ^= 0x55;
    }
    const auto t0 = Clock::now();
    if (palette) {
      for (int c = 0; c < 768; ++c) dac[c] = static_cast<uint8_t>((c + i) & 0x3F);
      bios::SetDacBlock(0, 256, FarFromNear(dac, sizeof dac));
    }
    FarCopy(vga::VideoMemory(), FarFromNear(picture, vga::ScreenBytes), vga::ScreenBytes);
    vga::PictureWritten();
    each.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    sdlport::HandleEvents(0);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu0;
  std::sort(each.begin(), each.end());
  std::printf("%-16s %5u showings  wall %.3f ms  cpu %.3f ms  median %.3f ms per showing\n", name,
              n, wall * 1e3 / n, cpu * 1e3 / n, each[each.size() / 2] * 1e3);
}

void Idle(double seconds) {
  const double cpu0 = CpuSeconds();
  const auto start = Clock::now();
  unsigned long readings = 0;
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    dos::GetTime();
    ++readings;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%-16s %5lu readings wall %.3f s  cpu %.3f s (%.2f%%)  %.1f us per reading\n",
              "clock polling", readings, wall, cpu, 100 * cpu / wall, cpu * 1e6 / readings);
}

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  const unsigned n = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 300;
  bios::SetVideoMode(bios::ModeVga256);
  int w = 0, h = 0;
  if (sdlport::Window() != nullptr) SDL_GetWindowSize(sdlport::Window(), &w, &h);
  const char* driver = SDL_GetCurrentVideoDriver();
  SDL_RendererInfo info{};
  SDL_Renderer* renderer = sdlport::Window() ? SDL_GetRenderer(sdlport::Window()) : nullptr;
  if (renderer != nullptr) SDL_GetRendererInfo(renderer, &info);
  const char* format =
      sdlport::Window() ? SDL_GetPixelFormatName(SDL_GetWindowPixelFormat(sdlport::Window())) : "?";
  std::printf("driver %s, renderer %s, window %d x %d %s\n", driver ? driver : "?",
              renderer == nullptr ? "none (the window surface)"
              : info.name         ? info.name
                                  : "?",
              w, h, format);
  uint8_t grey[768];
  for (int c = 0; c < 768; ++c) grey[c] = static_cast<uint8_t>(c / 3 % 64);
  bios::SetDacBlock(0, 256, FarFromNear(grey, sizeof grey));
  Round("same palette", n == 0 ? 1 : n, false);
  Round("palette each", n == 0 ? 1 : n, true);
  Round("sprite moves", n == 0 ? 1 : n, false, true);
  Idle(argc > 2 ? std::strtod(argv[2], nullptr) : 5.0);
  bios::SetVideoMode(bios::ModeText);
  std::fflush(nullptr);
  EndProgram(0);
}
