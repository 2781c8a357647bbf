#include "flic/flic_animation.h"
#include "platform/far.h"

namespace {
// Control words of the word form, by their two top bits. The first word at or below
// PacketCountLimit is the line's packet count.
constexpr uint16_t PacketCountLimit = 0x3FFF;
constexpr uint16_t SkipRowsWords = 0xC000;   // 0xC000-0xFFFF: 65,536 - word rows are skipped
constexpr uint16_t LastPixelWords = 0x8000;  // 0x8000-0xBFFF: low byte into the row's last pixel
}  // namespace

// Line form (wordForm 0): the first line, a line count, and per line a byte packet count.
// Word form (wordForm 1): a line count, and per line control words ending with the
// packet count. Packets: a skip in pixels, then a signed size: above 0, size units of
// literal pixels; 0 or less, one unit written -size times. A unit is a byte in the line
// form and a word (two pixels) in the word form.
//
// Row offsets are 32-bit and held at the end of the picture, so a row skip or first line
// however large cannot wrap around into it; packets are clipped there (see picture_write.cpp).
void FlicAnimation::DecodeDelta(int16_t wordForm) {
  const uint32_t unit = wordForm ? 2 : 1;
  uint32_t rowOffset = 0;
  if (!wordForm) rowOffset = ClampToPicture(uint32_t{ReadChunkWord()} * width);
  const uint16_t lines = ReadChunkWord();
  for (uint16_t line = 0; line < lines && !overrun; ++line) {
    uint16_t packets;
    if (wordForm) {
      uint16_t word = ReadChunkWord();
      while (word > PacketCountLimit && !overrun) {
        if (word >= SkipRowsWords) {
          rowOffset = ClampToPicture(rowOffset + (0x10000u - word) * width);
        } else if (word >= LastPixelWords && width != 0) {
          const uint32_t last = rowOffset + width - 1;
          if (last < PictureBytes()) {
            FarSet8(FarAdd(frameBuffer, static_cast<uint16_t>(last)), static_cast<uint8_t>(word));
          }
        }  // 0x4000-0x7FFF: no effect
        word = ReadChunkWord();
      }
      packets = word;
    } else {
      packets = ReadChunkByte();
    }
    // Each packet consumes at least two bytes, so the loop is bounded by the data.
    uint32_t position = rowOffset;
    for (uint16_t packet = 0; packet < packets && !overrun; ++packet) {
      position += ReadChunkByte();
      const int8_t size = static_cast<int8_t>(ReadChunkByte());
      if (size > 0) {
        const uint32_t bytes = static_cast<uint32_t>(size) * unit;
        CopyToPicture(position, bytes);
        position += bytes;
      } else {
        const uint32_t count = static_cast<uint32_t>(-size);
        if (wordForm) {
          const uint16_t word = ReadChunkWord();
          if (overrun) break;
          FillPictureWords(position, word, count);
        } else {
          const uint8_t value = ReadChunkByte();
          if (overrun) break;
          FillPicture(position, value, count);
        }
        position += count * unit;
      }
    }
    rowOffset = ClampToPicture(rowOffset + width);
  }
  pictureReady = 1;
}
