// The display capture: when VGA_CAPTURE names a file, one line is appended to it for each
// display event, MS being whole milliseconds since the program started:
//   MS mode M         a video mode set, M in lowercase hex without leading zeros (13, 3)
//   MS show IDX PAL   a picture shown: FNV-1a 64 hashes (16 lowercase hex digits) of the
//                     64,000 bytes of video memory and of the 768 DAC bytes (6-bit values)
//   MS key            the key read took a key
//   MS fullscreen on  the window went to full screen (off: back to a window)
// Each line is flushed at once, so the file is complete whatever way the program ends.
#include <errno.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display.h"
#include "platform/hosted/fnv1a.h"
#include "platform/video.h"

namespace sdlport {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point StartTime() {
  static const Clock::time_point start = Clock::now();
  return start;
}
// The clock starts with the program's static objects, before any platform call.
const Clock::time_point startedAtLoad = StartTime();

// The capture file, opened at the first line; null when no capture was asked for.
std::FILE* CaptureFile() {
  static std::FILE* const file = [] {
    const char* name = std::getenv("VGA_CAPTURE");
    if (name == nullptr || *name == '\0') return static_cast<std::FILE*>(nullptr);
    std::FILE* f = std::fopen(name, "a");
    if (f == nullptr) {
      std::fprintf(stderr, "%s: cannot open the capture file %s: %s\n",
                   program_invocation_short_name, name, std::strerror(errno));
    }
    return f;
  }();
  return file;
}

void Line(const char* event, const char* detail) {
  std::FILE* f = CaptureFile();
  if (f == nullptr) return;
  std::fprintf(f, "%llu %s%s\n", static_cast<unsigned long long>(MillisSinceStart()), event,
               detail);
  std::fflush(f);
}

}  // namespace

uint64_t MillisSinceStart() {
  (void)startedAtLoad;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - StartTime()).count());
}

void CaptureMode(uint8_t mode) {
  char detail[8];
  std::snprintf(detail, sizeof detail, " %x", static_cast<unsigned>(mode));
  Line("mode", detail);
}

void CapturePicture(const uint8_t* picture, const uint8_t* dac) {
  if (CaptureFile() == nullptr) return;  // spare the hashing
  const std::string detail =
      " " + HashHex(Fnv1a64(picture, vga::ScreenBytes)) + " " + HashHex(Fnv1a64(dac, DacBytes));
  Line("show", detail.c_str());
}

void CaptureKey() { Line("key", ""); }

void CaptureFullscreen(bool on) { Line("fullscreen", on ? " on" : " off"); }

}  // namespace sdlport
