// capture_check: compares DOSBox screenshots (PNGs of the emulated screen) with what the
// player shows after the last frame of an animation, decoded by the player's own reader.
//
//   capture_check expect FLIC OUT     writes OUT, a PNG of the screen after FLIC's last frame
//   capture_check compare WANT SHOT   status 0 when the two PNGs hold the same pixels, 1 when
//                                     they do not (the first difference on stdout)
//   capture_check size PNG            prints "WIDTHxHEIGHT" (mode 13h: 320x200; text: 720x400)
//
// The expected picture is placed as the player places it on the 320 x 200 screen, and its
// colours are the DAC's 6-bit values as DOSBox shows them, (v << 2) | (v >> 4). Status 2
// for a file that cannot be read or written.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "lib/animation_file/animation_file.h"
#include "platform/far.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // three bytes per pixel, rows top first
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "capture_check: %s\n", message.c_str());
  std::fflush(nullptr);
  EndProgram(2);
}

Image ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) Fail(path + ": " + image.message);
  image.format = PNG_FORMAT_RGB;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    Fail(path + ": " + image.message);
  }
  return out;
}

uint8_t DacToScreen(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The screen after the last frame: decoded as the player decodes it, placed as ShowFrame
// places it (a picture of another size at the top left, clipped, the rest black).
Image LastPicture(const std::string& path) {
  AnimationFile file;
  if (lib::Error e = file.Open(path)) Fail(path + ": " + e.message);
  const FlicHeader& h = file.Header();
  FlicAnimation* animation = &file.Animation();

  while (animation->NextFrame() == 1) {
  }
  if (!animation->pictureReady) Fail(path + ": no picture");
  std::vector<uint8_t> picture(animation->PictureBytes());
  FarCopyToNear(picture.data(), animation->frameBuffer, static_cast<uint16_t>(picture.size()));

  Image out;
  out.width = ScreenWidth;
  out.height = ScreenHeight;
  out.rgb.assign(ScreenWidth * ScreenHeight * 3, 0);
  const int columns = h.width < ScreenWidth ? h.width : ScreenWidth;
  const int rows = h.height < ScreenHeight ? h.height : ScreenHeight;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const uint8_t index = picture[static_cast<size_t>(y) * h.width + x];
      for (int c = 0; c < 3; ++c) {
        out.rgb[(y * ScreenWidth + x) * 3 + c] = DacToScreen(animation->palette[index * 3 + c]);
      }
    }
  }
  return out;
}

void WritePng(const Image& image, const std::string& path) {
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width);
  out.height = static_cast<png_uint_32>(image.height);
  out.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&out, path.c_str(), 0, image.rgb.data(), 0, nullptr)) {
    Fail(path + ": " + out.message);
  }
}

int Compare(const std::string& wantPath, const std::string& shotPath) {
  const Image expected = ReadPng(wantPath);
  const Image got = ReadPng(shotPath);
  if (got.width != expected.width || got.height != expected.height) {
    std::printf("size %dx%d, expected %dx%d\n", got.width, got.height, expected.width,
                expected.height);
    return 1;
  }
  long differing = 0;
  int first = -1;
  for (int i = 0; i < expected.width * expected.height; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (got.rgb[i * 3 + c] != expected.rgb[i * 3 + c]) {
        if (first < 0) first = i;
        ++differing;
        break;
      }
    }
  }
  if (differing == 0) {
    std::printf("equal\n");
    return 0;
  }
  std::printf("%ld pixels differ; first at (%d, %d): %02x%02x%02x, expected %02x%02x%02x\n",
              differing, first % expected.width, first / expected.width, got.rgb[first * 3],
              got.rgb[first * 3 + 1], got.rgb[first * 3 + 2], expected.rgb[first * 3],
              expected.rgb[first * 3 + 1], expected.rgb[first * 3 + 2]);
  return 1;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: capture_check expect FLIC OUT | compare WANT SHOT | size PNG\n");
  std::fflush(nullptr);
  EndProgram(2);
}

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  const std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  if (args.size() == 3 && args[0] == "expect") {
    WritePng(LastPicture(args[1]), args[2]);
  } else if (args.size() == 3 && args[0] == "compare") {
    status = Compare(args[1], args[2]);
  } else if (args.size() == 2 && args[0] == "size") {
    const Image image = ReadPng(args[1]);
    std::printf("%dx%d\n", image.width, image.height);
  } else {
    Usage();
  }
  std::fflush(nullptr);
  EndProgram(static_cast<int16_t>(status));
}
