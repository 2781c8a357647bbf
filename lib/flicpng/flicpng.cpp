#include "lib/flicpng/flicpng.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "lib/vga_colour/vga_colour.h"

namespace flicpng {

bool WriteIndexed(std::FILE* f, uint32_t width, uint32_t height, const uint8_t* pixels,
                  const uint8_t* palette, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  if (png_image_write_to_stdio(&image, f, 0, pixels, 0, palette) == 0) {
    *error = image.message[0] != '\0' ? image.message : "cannot write the PNG picture";
    png_image_free(&image);
    return false;
  }
  if (std::fflush(f) != 0 || std::ferror(f)) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

void VgaPalette(const uint8_t* dac, uint8_t* palette) {
  for (unsigned i = 0; i < 3 * 256; ++i) palette[i] = vga_colour::Level8(dac[i]);
}

bool WriteIndexed(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                  const uint8_t* palette, std::string* error) {
  std::FILE* const f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = WriteIndexed(f, width, height, pixels, palette, error);
  if (std::fclose(f) != 0 && written) {
    *error = std::strerror(errno);
    return false;
  }
  return written;
}

}  // namespace flicpng
