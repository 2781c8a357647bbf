/*
 * Reads and writes PNG files as one byte of palette index per pixel, through libpng. Both
 * functions open the file, create the libpng structures with a Context as error pointer, and set a
 * jump target before the first call that can fail; an error in libpng lands there, where the
 * structures and the file are released. Failures are returned as false with the reason in error.
 * ReadIndexed takes palette and greyscale images and refuses the rest before reading pixels.
 */
#include "flicpng.h"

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
  std::string refusal;  // ours, for a picture this program does not take
  std::vector<png_bytep> rows;
};

void OnError(png_structp png, png_const_charp message) {
  // The text is copied before the jump, which abandons the stack frames it may live in. libpng
  // does not allow this callback to return, so the jump has to follow.
  static_cast<Context*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}  // colour profiles and the like: not ours

}  // namespace

bool ReadIndexed(const std::string& path, Image* image, std::string* error) {
  std::FILE* const f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, f) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    std::fclose(f);
    *error = "not a PNG file";
    return false;
  }
  const std::unique_ptr<Context> context(new Context);
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, context.get(), OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    // Also right when png itself could not be created: libpng ignores a null structure here.
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(f);
    *error = "out of memory";
    return false;
  }
  // Returns 0 when the target is set and nonzero when OnError jumps back. The variables used in
  // this branch were set before and are not changed between the two, so their values are still
  // defined. If the error came while the pixels were read, image is already partly filled.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    *error = context->message;
    return false;
  }
  png_init_io(png, f);
  // The signature was read above, so libpng has to be told to start after those eight bytes.
  png_set_sig_bytes(png, sizeof signature);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);

  std::string& refusal = context->refusal;
  // Greyscale passes because its values can serve as indices directly. The size is multiplied in
  // 64 bits further down, as the product of two 32-bit sides could wrap round and slip under
  // MaxPixels.
  if (colourType != PNG_COLOR_TYPE_PALETTE && colourType != PNG_COLOR_TYPE_GRAY) {
    refusal = (colourType & PNG_COLOR_MASK_ALPHA) != 0
                  ? "an image with an alpha channel, not an indexed one: reduce it to 256 "
                    "colours (a palette image) first"
                  : "an RGB image, not an indexed one: reduce it to 256 colours (a palette "
                    "image) first";
  } else if (depth > 8) {
    refusal = "a 16-bit greyscale image: indices need 8 bits or fewer";
  } else if (uint64_t{width} * height > MaxPixels) {
    refusal = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels: the player holds at most 65,535";
  }
  if (!refusal.empty()) {
    *error = refusal;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  if (depth < 8) png_set_packing(png);  // one byte per pixel, values unscaled
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  // Requests for transformations have to come before this call, which settles the row layout. A
  // row is then width bytes long, as the pixel buffer assumes: a packed byte 0x5A of a 4-bit image
  // becomes the two indices 5 and 10.
  png_read_update_info(png, info);

  image->width = width;
  image->height = height;
  image->pixels.assign(size_t{width} * height, 0);
  context->rows.resize(height);
  // The rows point straight into image->pixels, so that vector must not be resized until the image
  // has been read.
  for (png_uint_32 y = 0; y < height; ++y) context->rows[y] = &image->pixels[size_t{width} * y];
  png_read_image(png, context->rows.data());
  // Reads the chunks after the pixels too; an error there still makes the whole read fail.
  png_read_end(png, nullptr);

  // A greyscale image keeps this all-zero palette and an entry count of 0, by which a caller can
  // tell that the file brought no colours.
  image->palette.assign(768, 0);
  image->paletteEntries = 0;
  png_colorp colours = nullptr;
  int entries = 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE &&
      png_get_PLTE(png, info, &colours, &entries) == PNG_INFO_PLTE) {
    image->paletteEntries = static_cast<unsigned>(entries);
    // Entry e fills bytes 3e to 3e + 2, so entry 5 stands at 15 to 17; entries the file lacks stay
    // black. The colours belong to libpng's structures and have to be copied before those are
    // destroyed.
    for (int e = 0; e < entries && e < 256; ++e) {
      image->palette[3 * e + 0] = colours[e].red;
      image->palette[3 * e + 1] = colours[e].green;
      image->palette[3 * e + 2] = colours[e].blue;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// Takes pixels as width * height bytes without gaps between rows, and a palette of 768 bytes, red,
// green and blue for each entry. An existing file at path is overwritten.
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
  // All 256 entries are written, used or not, so that any byte in pixels is a valid index.
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    // The cast only satisfies libpng's older signatures; the row is not modified.
    png_write_row(png, const_cast<png_bytep>(pixels + size_t{width} * y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing writes out what stdio still buffers, so a full disk may show up only here.
  if (std::fclose(f) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace flicpng
