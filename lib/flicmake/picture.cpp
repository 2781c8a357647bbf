/*
 * Turns a PNG file into either one index byte per pixel with a 768-byte palette, or plain RGB with
 * transparency blended onto a background colour. ReadPicture owns the file handle, and ReadOpened
 * checks the signature and size, chooses libpng's conversions from the header, and decodes into
 * the Context's buffer. That buffer is then moved out as indices or flattened to RGB. A libpng
 * error at any point of the decoding jumps back into ReadOpened, which frees libpng's structures
 * and returns the message.
 */
#include "lib/flicmake/picture.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace flicmake {

namespace {

// libpng reports errors through a callback that jumps back to the setjmp of the reading
// function; what must survive the jump lives here, on the heap.
struct Context {
  std::string message;
  std::vector<png_bytep> rows;
  Bytes buffer;
};

// Must not return, as libpng cannot go on after an error. The text is copied before the jump,
// which discards the stack frames it may lie in.
void OnError(png_structp png, png_const_charp message) {
  static_cast<Context*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

// The length is tested first, so that a shorter start is never read past its end.
bool IsPng(const Bytes& start) { return start.size() >= 8 && png_sig_cmp(start.data(), 0, 8) == 0; }

namespace {

// Reads the picture from f, which the caller closes.
Error ReadOpened(std::FILE* f, const std::string& path, const PictureOptions& options,
                 Picture* picture) {
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, f) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    return Failed(path + ": not a PNG file");
  }
  const std::unique_ptr<Context> context(new Context);
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, context.get(), OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Also taken when png itself is null, since info is then left null.
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Failed(path + ": out of memory");
  }
  // png, info and context are set before this point and not changed until cleanup, so their values
  // still hold after a jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Failed(path + ": " + context->message);
  }
  png_init_io(png, f);
  // The 8 signature bytes are already consumed, so libpng must not expect them again.
  png_set_sig_bytes(png, sizeof signature);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  // Multiplied in 64 bits and before anything is allocated: 65,536 x 65,536 would wrap to 0 in 32
  // bits.
  if (uint64_t{width} * height > MaxSourcePixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Failed(path + ": a picture of " + Grouped(width) + " x " + Grouped(height) +
                  " pixels, too large to read");
  }

  const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
  const bool greyIndices = colourType == PNG_COLOR_TYPE_GRAY && depth <= 8 && options.greyAsIndices;
  // Filled in from here on, so a later decoding error leaves the picture with a size but no
  // pixels.
  picture->width = width;
  picture->height = height;
  picture->indexed = palette || greyIndices;
  const size_t pixels = size_t{width} * height;
  size_t channels = 1;
  if (picture->indexed) {
    if (depth < 8) png_set_packing(png);  // one byte per pixel, values unscaled
  } else {
    png_set_expand(png);  // palette to RGB, low-depth grey to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    channels = 4;
  }
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  // Applies the conversions requested above, so they must all come before it; rows then take width
  // x channels bytes, as the buffer assumes.
  png_read_update_info(png, info);
  context->buffer.assign(pixels * channels, 0);
  context->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    context->rows[y] = &context->buffer[size_t{width} * channels * y];
  }
  png_read_image(png, context->rows.data());
  png_read_end(png, nullptr);

  if (picture->indexed) {
    picture->pixels = std::move(context->buffer);
    // Grey indices keep this all-black palette and 0 entries.
    picture->palette.assign(768, 0);
    picture->paletteEntries = 0;
    png_colorp colours = nullptr;
    int entries = 0;
    if (palette && png_get_PLTE(png, info, &colours, &entries) == PNG_INFO_PLTE) {
      png_bytep alpha = nullptr;
      int transparent = 0;
      if (png_get_tRNS(png, info, &alpha, &transparent, nullptr) != PNG_INFO_tRNS) {
        transparent = 0;
      }
      picture->paletteEntries = static_cast<unsigned>(entries);
      for (int e = 0; e < entries && e < 256; ++e) {
        // tRNS may be shorter than the palette: with 3 alphas for 16 colours, entries 3 to 15 are
        // opaque.
        const uint8_t a = e < transparent ? alpha[e] : 255;
        picture->palette[3 * e + 0] = Over(colours[e].red, a, options.background[0]);
        picture->palette[3 * e + 1] = Over(colours[e].green, a, options.background[1]);
        picture->palette[3 * e + 2] = Over(colours[e].blue, a, options.background[2]);
      }
    }
  } else {
    picture->rgb.resize(pixels * 3);
    Flatten(context->buffer.data(), pixels, options.background, picture->rgb.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return {};
}

}  // namespace

Error ReadPicture(const std::string& path, const PictureOptions& options, Picture* picture) {
  std::FILE* const f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Failed(path + ": " + std::strerror(errno));
  Error e = ReadOpened(f, path, options, picture);
  // Reached after libpng errors too, because the jump ends inside ReadOpened.
  std::fclose(f);
  return e;
}

}  // namespace flicmake
