#include "lib/flicpng/flicpng.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace flicpng {

namespace {

// libpng reports errors through a callback and then jumps back to the setjmp of the
// calling function. Everything that must survive the jump lives in this record on the
// heap, reached through a pointer that does not change after the setjmp.
struct Context {
  std::string message;  // libpng's error
};

void OnError(png_structp png, png_const_charp message) {
  static_cast<Context*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}  // colour profiles and the like: not ours

}  // namespace

bool WriteIndexed(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                  const uint8_t* palette, std::string* error) {
  std::FILE* const f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const std::unique_ptr<Context> context(new Context);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, context.get(), OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    *error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    *error = context->message;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int e = 0; e < 256; ++e) {
    colours[e].red = palette[3 * e + 0];
    colours[e].green = palette[3 * e + 1];
    colours[e].blue = palette[3 * e + 2];
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + size_t{width} * y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace flicpng
