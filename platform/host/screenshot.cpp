// Ctrl+F5: the screen as it stands, as an indexed PNG in the current folder. The picture is
// video memory, 320 x 200, and its palette the 256 DAC registers, each 6-bit value v shown
// as (v << 2) | (v >> 4), as the window shows it. The file is named shotNNNN.png with the
// number after the highest one there, and is created only if no file has that name, so
// that no file is ever overwritten.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "display.h"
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

// The PNG into f; false when libpng reports a failure. Only plain data lives in this frame,
// as libpng leaves it by longjmp on an error.
bool WritePng(std::FILE* f, const uint8_t* picture, const uint8_t* dac) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, vga::ScreenWidth, vga::ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = dac + 3 * i;
    palette[i].red = static_cast<png_byte>((c[0] << 2) | (c[0] >> 4));
    palette[i].green = static_cast<png_byte>((c[1] << 2) | (c[1] >> 4));
    palette[i].blue = static_cast<png_byte>((c[2] << 2) | (c[2] >> 4));
  }
  png_set_PLTE(png, info, palette, 256);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_bytep rows[vga::ScreenHeight];
  for (int y = 0; y < vga::ScreenHeight; ++y)
    rows[y] = const_cast<png_bytep>(picture + y * vga::ScreenWidth);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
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
  std::FILE* f = fdopen(fd, "wb");
  const bool written = f != nullptr && WritePng(f, picture, dac);
  const bool closed = f != nullptr ? std::fclose(f) == 0 : close(fd) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "%s: cannot write the screenshot %s\n", program_invocation_short_name,
                 name);
    unlink(name);
    return "";
  }
  std::fprintf(stderr, "%s: screenshot %s\n", program_invocation_short_name, name);
  return name;
}

}  // namespace sdlport
