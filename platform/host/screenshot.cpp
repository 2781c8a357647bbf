// Ctrl+F5: the screen as it stands, as an indexed PNG in the current folder. The picture is
// video memory, 320 x 200, and its palette the 256 DAC registers, each 6-bit value v shown
// as (v << 2) | (v >> 4), as the window shows it. The file is named shotNNNN.png with the
// number after the highest one there, and is created only if no file has that name, so
// that no file is ever overwritten.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "display.h"
#include "lib/flicpng/flicpng.h"
#include "platform/video.h"

namespace sdlport {
namespace {

constexpr int MaxShot = 9999;

// The highest NNNN of the shotNNNN.png files in the current folder; 0 when there is none.
int HighestShot() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return 0;
  int highest = 0;
  while (const dirent* e = readdir(dir)) {
    int n = 0;
    char end = 0;
    if (std::strlen(e->d_name) == 12 && std::sscanf(e->d_name, "shot%4d.pn%c", &n, &end) == 2 &&
        end == 'g' && n > highest)
      highest = n;
  }
  closedir(dir);
  return highest;
}

}  // namespace

std::string SaveScreenshot(const uint8_t* picture, const uint8_t* dac) {
  char name[24] = "";
  int fd = -1;
  for (int n = HighestShot() + 1; n <= MaxShot && fd < 0; ++n) {
    std::snprintf(name, sizeof name, "shot%04d.png", n);
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot write a screenshot: %s\n", program_invocation_short_name,
                 errno == EEXIST || name[0] == '\0' ? "no free name up to shot9999.png"
                                                    : std::strerror(errno));
    return "";
  }
  uint8_t palette[3 * 256];
  flicpng::VgaPalette(dac, palette);
  std::FILE* f = fdopen(fd, "wb");
  const lib::Error e =
      f != nullptr ? flicpng::WriteIndexed(f, vga::ScreenWidth, vga::ScreenHeight, picture, palette)
                   : lib::Failed("out of memory");
  const bool closed = f != nullptr ? std::fclose(f) == 0 : close(fd) == 0;
  if (e || !closed) {
    std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", program_invocation_short_name,
                 name, e ? e.message.c_str() : std::strerror(errno));
    unlink(name);
    return "";
  }
  std::fprintf(stderr, "%s: screenshot %s\n", program_invocation_short_name, name);
  return name;
}

}  // namespace sdlport
