/*
 * Encodes 256-colour pictures as PNG with libpng. The path form encodes the whole picture in
 * memory before safe_write is called, so an encoding failure never touches the file. The stream
 * form encodes straight into the caller's FILE, where a failure can leave part of a picture.
 * VgaPalette turns DAC values into the 8-bit palette these writers take.
 */
#include "lib/flicpng/flicpng.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "lib/safe_write/safe_write.h"
#include "lib/vga_colour/vga_colour.h"

namespace flicpng {

namespace {

// Zeroing leaves message empty, which Refused tests, and opaque null, as libpng requires.
png_image Image(uint32_t width, uint32_t height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  return image;
}

lib::Error Refused(png_image& image) {
  const std::string reason =
      image.message[0] != '\0' ? image.message : "cannot write the PNG picture";
  png_image_free(&image);
  return lib::Failed(reason);
}

}  // namespace

lib::Error EncodeIndexed(uint32_t width, uint32_t height, const uint8_t* pixels,
                         const uint8_t* palette, std::vector<uint8_t>* png) {
  // The first call says how many bytes the picture takes, the second writes them.
  png_image image = Image(width, height);
  png_alloc_size_t bytes = 0;
  // A row stride of 0 means rows packed without padding, width bytes each here.
  if (png_image_write_to_memory(&image, nullptr, &bytes, 0, pixels, 0, palette) == 0) {
    return Refused(image);
  }
  png->resize(bytes);
  if (png_image_write_to_memory(&image, png->data(), &bytes, 0, pixels, 0, palette) == 0) {
    return Refused(image);
  }
  // The second call set bytes to the length written, so any excess is cut off.
  png->resize(bytes);
  return {};
}

lib::Error WriteIndexed(std::FILE* f, uint32_t width, uint32_t height, const uint8_t* pixels,
                        const uint8_t* palette) {
  png_image image = Image(width, height);
  if (png_image_write_to_stdio(&image, f, 0, pixels, 0, palette) == 0) return Refused(image);
  // Flushing here brings out write errors still held in the buffer, since f stays open.
  if (std::fflush(f) != 0 || std::ferror(f)) return lib::Failed(std::strerror(errno));
  return {};
}

void VgaPalette(const uint8_t* dac, uint8_t* palette) {
  for (unsigned i = 0; i < 3 * 256; ++i) palette[i] = vga_colour::Level8(dac[i]);
}

lib::Error WriteIndexed(const std::string& path, uint32_t width, uint32_t height,
                        const uint8_t* pixels, const uint8_t* palette, const char* program) {
  std::vector<uint8_t> png;
  if (lib::Error e = EncodeIndexed(width, height, pixels, palette, &png)) {
    // Only encoding errors need the path added; WriteFile's messages already carry it.
    e.message = path + ": " + e.message;
    return e;
  }
  return safe_write::WriteFile(path, png, program);
}

}  // namespace flicpng
