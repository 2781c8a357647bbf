// The display capture: when VGA_CAPTURE names a file, one line is appended to it for each
// display event, with the words of the hosted ports' capture (platform/hosted/video.h) and
// the window's own:
//   MS fullscreen on  the window went to full screen (off: back to a window)
// Each line is flushed at once, so the file is complete whatever way the program ends.
#include <errno.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display.h"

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

}  // namespace

uint64_t MillisSinceStart() {
  (void)startedAtLoad;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - StartTime()).count());
}

}  // namespace sdlport

namespace hosted {

bool Capturing() { return sdlport::CaptureFile() != nullptr; }

void Capture(const char* event) {
  std::FILE* f = sdlport::CaptureFile();
  if (f == nullptr) return;
  std::fprintf(f, "%llu %s\n", static_cast<unsigned long long>(sdlport::MillisSinceStart()), event);
  std::fflush(f);
}

}  // namespace hosted
