#include "lib/flicpng/flicpng.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "lib/vga_colour/vga_colour.h"

namespace flicpng {

lib::Error WriteIndexed(std::FILE* f, uint32_t width, uint32_t height, const uint8_t* pixels,
                        const uint8_t* palette) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  if (png_image_write_to_stdio(&image, f, 0, pixels, 0, palette) == 0) {
    const std::string reason =
        image.message[0] != '\0' ? image.message : "cannot write the PNG picture";
    png_image_free(&image);
    return lib::Failed(reason);
  }
  if (std::fflush(f) != 0 || std::ferror(f)) return lib::Failed(std::strerror(errno));
  return {};
}

void VgaPalette(const uint8_t* dac, uint8_t* palette) {
  for (unsigned i = 0; i < 3 * 256; ++i) palette[i] = vga_colour::Level8(dac[i]);
}

lib::Error WriteIndexed(const std::string& path, uint32_t width, uint32_t height,
                        const uint8_t* pixels, const uint8_t* palette) {
  std::FILE* const f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return lib::Failed(path + ": " + std::strerror(errno));
  lib::Error e = WriteIndexed(f, width, height, pixels, palette);
  if (std::fclose(f) != 0 && !e) e = lib::Failed(std::strerror(errno));
  if (e) e.message = path + ": " + e.message;
  return e;
}

}  // namespace flicpng
