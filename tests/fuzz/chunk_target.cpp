// One chunk decoder at a time, on any payload and any picture size (see fuzz_targets.h
// for the layout of an input).
//
// The decoder runs on a FlicAnimation whose frameData is an exact copy of the payload
// in a block of its own size, so the host's far pointers stop any read beyond it; the
// frame buffer is the object's own exact block (DecoderBench). Besides that, a run stops
// when:
// - the decoder changed a field of the object that is not its to change (a write beyond
//   the palette lands in the fields behind it, inside the same heap block);
// - readCursor lies beyond the frame's data;
// - for a payload that stays within the format, the decoder and the reference decoder
//   below disagree on a pixel, a palette byte, a flag, or where reading stopped.
#include <cstring>
#include <vector>

#include "flic/flic_animation.h"
#include "platform/far.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

enum Decoder { Color, DeltaLine, DeltaWord, Black, Copy, ByteRun, DecoderCount };

// --- The reference decoder: the payload formats as stated, nothing clipped ------------
//
// It decodes into plain vectors and notes when the payload leaves the format: a read past
// the data, a pixel outside the picture, a palette entry past 255, a copy count above the
// picture. Only payloads that stay within the format are compared.
struct Reference {
  Reference(const uint8_t* data_, size_t size_, uint32_t width_, uint32_t height_,
            int16_t paletteMode_)
      : data(data_), size(size_), width(width_), height(height_), paletteMode(paletteMode_) {}

  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t width, height;
  int16_t paletteMode;
  std::vector<uint8_t> picture;
  std::vector<uint8_t> palette;
  bool outside = false;
  bool pictureReady = false;
  bool paletteChanged = false;

  bool Take(size_t n, const uint8_t** out) {
    if (outside || n > size - at) {
      outside = true;
      return false;
    }
    *out = data + at;
    at += n;
    return true;
  }
  uint32_t U8() {
    const uint8_t* p;
    return Take(1, &p) ? p[0] : 0;
  }
  uint32_t U16() {
    const uint8_t* p;
    return Take(2, &p) ? static_cast<uint32_t>(p[0] | (p[1] << 8)) : 0;
  }
  int32_t S8() { return static_cast<int8_t>(U8()); }
  bool Fits(uint64_t position, uint64_t count) {
    if (count != 0 && position + count > picture.size()) outside = true;
    return !outside;
  }

  void DecodeColor() {
    const uint32_t packets = U16();
    uint32_t index = 0;
    for (uint32_t p = 0; p < packets && !outside; ++p) {
      index += U8();
      uint32_t count = U8();
      if (count == 0) count = 256;
      const uint8_t* colours;
      if (outside || index + count > 256 || !Take(3 * count, &colours)) {
        outside = true;
        return;
      }
      for (uint32_t i = 0; i < 3 * count; ++i)
        palette[3 * index + i] = paletteMode == 1 ? colours[i] >> 2 : colours[i];
      index += count;
    }
    paletteChanged = true;
  }

  void DecodeDelta(bool wordForm) {
    uint64_t rowOffset = wordForm ? 0 : uint64_t{U16()} * width;
    const uint32_t lines = U16();
    for (uint32_t line = 0; line < lines && !outside; ++line) {
      uint32_t packets;
      if (wordForm) {
        uint32_t word;
        while ((word = U16()) > 0x3FFF && !outside) {
          if (word >= 0xC000) {
            rowOffset += uint64_t{0x10000 - word} * width;
          } else if (word >= 0x8000) {
            if (Fits(rowOffset + width - 1, 1)) picture[rowOffset + width - 1] = word & 0xFF;
          }
        }
        packets = word;
      } else {
        packets = U8();
      }
      uint64_t position = rowOffset;
      for (uint32_t p = 0; p < packets && !outside; ++p) {
        position += U8();
        const int32_t units = S8();
        const uint32_t unit = wordForm ? 2 : 1;
        if (units > 0) {
          const uint8_t* pixels;
          if (!Take(units * unit, &pixels) || !Fits(position, units * unit)) return;
          std::memcpy(&picture[position], pixels, units * unit);
          position += units * unit;
        } else {
          const uint8_t* value;
          if (!Take(unit, &value) || !Fits(position, uint64_t(-units) * unit)) return;
          for (int32_t i = 0; i < -units; ++i) {
            picture[position + i * unit] = value[0];
            if (wordForm) picture[position + i * unit + 1] = value[1];
          }
          position += uint64_t(-units) * unit;
        }
      }
      rowOffset += width;
    }
    if (!outside) pictureReady = true;
  }

  void DecodeBlack() { std::fill(picture.begin(), picture.end(), 0); }

  void DecodeCopy(uint32_t count) {
    const uint8_t* pixels;
    if (count > picture.size() || !Take(count, &pixels)) {
      outside = true;
      return;
    }
    std::memcpy(picture.data(), pixels, count);
    pictureReady = true;
  }

  void DecodeByteRun() {
    for (uint32_t row = 0; row < height && !outside; ++row) {
      const uint32_t packets = U8();
      uint64_t position = uint64_t{row} * width;
      for (uint32_t p = 0; p < packets && !outside; ++p) {
        const int32_t run = S8();
        if (run < 0) {
          const uint8_t* pixels;
          if (!Take(-run, &pixels) || !Fits(position, -run)) return;
          std::memcpy(&picture[position], pixels, -run);
          position += -run;
        } else {
          const uint32_t value = U8();
          if (outside || !Fits(position, run)) return;
          std::memset(&picture[position], static_cast<int>(value), run);
          position += run;
        }
      }
    }
    if (!outside) pictureReady = true;
  }
};

// The fields of the object that no decoder may change.
struct Fixed {
  uint16_t width, height, frameCount, currentFrame, speed;
  int16_t paletteMode, busy, fileSlot;
  FarPtr frameBuffer, frameData;
  uint32_t frameDataLength;

  static Fixed Of(const FlicAnimation& a) {
    return Fixed{a.width,       a.height,      a.frameCount,     a.currentFrame,
                 a.speed,       a.paletteMode, a.busy,           a.fileSlot,
                 a.frameBuffer, a.frameData,   a.frameDataLength};
  }
  bool operator==(const Fixed& o) const {
    return width == o.width && height == o.height && frameCount == o.frameCount &&
           currentFrame == o.currentFrame && speed == o.speed && paletteMode == o.paletteMode &&
           busy == o.busy && fileSlot == o.fileSlot && Same(frameBuffer, o.frameBuffer) &&
           Same(frameData, o.frameData) && frameDataLength == o.frameDataLength;
  }
  static bool Same(const FarPtr& a, const FarPtr& b) {
    return a.base == b.base && a.size == b.size && a.off == b.off;
  }
};

const char* const decoderNames[DecoderCount] = {"colour", "line delta", "word delta",
                                                "black",  "copy",       "byte run"};

}  // namespace

namespace fuzz {

int Chunk(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t control = in.U8();
  const Decoder decoder = static_cast<Decoder>(control % DecoderCount);
  const int16_t paletteMode = (control & 0x80) ? 1 : 2;
  const uint32_t width = in.U16();
  const uint32_t height = in.U16();
  const uint32_t copyCount = in.U32();
  const size_t payloadSize = in.Left();
  if (payloadSize > MaxFrameDataBytes) return 0;

  DecoderBench bench(width, height, in.Rest(), payloadSize);
  FlicAnimation* a = &bench.animation();
  a->paletteMode = paletteMode;
  const uint32_t pictureBytes = bench.width() * bench.height();
  Reference ref(in.Rest(), payloadSize, bench.width(), bench.height(), paletteMode);
  ref.picture = bench.Picture();
  ref.palette = bench.Palette();
  const Fixed before = Fixed::Of(*a);

  switch (decoder) {
    case Color:
      a->DecodeColor();
      ref.DecodeColor();
      break;
    case DeltaLine:
      a->DecodeDelta(0);
      ref.DecodeDelta(false);
      break;
    case DeltaWord:
      a->DecodeDelta(1);
      ref.DecodeDelta(true);
      break;
    case Black:
      a->DecodeBlack();
      ref.DecodeBlack();
      break;
    case Copy:
      a->DecodeCopy(copyCount);
      ref.DecodeCopy(copyCount);
      break;
    default:
      a->DecodeByteRun();
      ref.DecodeByteRun();
      break;
  }

  const char* name = decoderNames[decoder];
  if (!(Fixed::Of(*a) == before)) Fail("%s: the decoder changed fields of the object", name);
  if (a->readCursor < 0 || static_cast<uint32_t>(a->readCursor) > payloadSize)
    Fail("%s: readCursor %d beyond %zu bytes of data", name, a->readCursor, payloadSize);
  if (!ref.outside) {
    const std::vector<uint8_t> picture = bench.Picture();
    const size_t pixel = FirstDifference(picture.data(), ref.picture.data(), pictureBytes);
    if (pixel != pictureBytes)
      Fail("%s: pixel %zu is %u, the reference gives %u", name, pixel, picture[pixel],
           ref.picture[pixel]);
    const size_t entry = FirstDifference(a->palette, ref.palette.data(), PaletteBytes);
    if (entry != PaletteBytes)
      Fail("%s: palette byte %zu is %u, the reference gives %u", name, entry, a->palette[entry],
           ref.palette[entry]);
    if (a->overrun) Fail("%s: overrun on a payload within the format", name);
    if (static_cast<size_t>(a->readCursor) != ref.at)
      Fail("%s: stopped reading at %d, the reference at %zu", name, a->readCursor, ref.at);
    if ((a->pictureReady != 0) != ref.pictureReady ||
        (a->paletteChanged != 0) != ref.paletteChanged)
      Fail("%s: flags pictureReady %d paletteChanged %d, the reference %d %d", name,
           a->pictureReady, a->paletteChanged, ref.pictureReady, ref.paletteChanged);
  }
  return 0;
}

}  // namespace fuzz
