#include "flic/chunk_access.h"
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
// however large cannot wrap around into it; packets are clipped there (see chunk_access.h).
namespace {

// The packets of one form; a unit is two pixels in the word form and one in the line form.
template <bool WordForm>
void DecodeLines(ChunkInput& in, const PictureOutput& out, uint32_t rowBytes) {
  constexpr uint32_t unit = WordForm ? 2 : 1;
  // The most a packet reads (skip, size and 127 units of literals) and the farthest pixel
  // it reaches beyond the position before its skip (a skip of 255, then a run of 128 units).
  constexpr uint32_t MaxPacketBytes = 2 + 127 * unit;
  constexpr uint32_t MaxReach = 255 + 128 * unit;
  uint32_t rowOffset = 0;
  if (!WordForm) rowOffset = out.Clamp(uint32_t{in.Word()} * rowBytes);
  const uint16_t lines = in.Word();
  for (uint16_t line = 0; line < lines && !in.Overrun(); ++line) {
    uint16_t packets;
    if (WordForm) {
      uint16_t word = in.Word();
      while (word > PacketCountLimit && !in.Overrun()) {
        if (word >= SkipRowsWords) {
          rowOffset = out.Clamp(rowOffset + (0x10000u - word) * rowBytes);
        } else if (word >= LastPixelWords && rowBytes != 0) {
          out.Set(rowOffset + rowBytes - 1, static_cast<uint8_t>(word));
        }  // 0x4000-0x7FFF: no effect
        word = in.Word();
      }
      packets = word;
    } else {
      packets = in.Byte();
    }
    // Each packet consumes at least two bytes, so the loops are bounded by the data.
    uint32_t position = rowOffset;
    uint16_t packet = 0;
    // Packets whose bytes all lie in the frame's data and whose pixels all lie in the
    // picture, however large their skip and size, need no test of their own. Each takes
    // at most MaxPacketBytes and reaches at most MaxReach pixels on, so the bytes and
    // pixels that remain give a batch of packets that cannot leave them; after it the
    // next batch is worked out from where it stopped. This pays where every far access
    // is checked (the batch's two windows take the place of the checks of each access);
    // elsewhere every packet takes the way below.
    const FarPtr data = in.Data();
    const FarPtr picture = out.Picture();
    const uint32_t end = in.End();
    uint32_t cursor = in.Cursor();
    while (platform::FarAccessChecked && packet < packets) {
      uint32_t batch = packets - packet;
      const uint32_t bytesLeft = end - cursor;
      if (bytesLeft < batch * MaxPacketBytes) batch = bytesLeft / MaxPacketBytes;
      const uint32_t pixelsLeft = position < out.Size() ? out.Size() - position : 0;
      if (pixelsLeft < batch * MaxReach) batch = pixelsLeft / MaxReach;
      if (batch == 0) break;
      packet = static_cast<uint16_t>(packet + batch);
      do {
        const FarPtr bytes = FarWindow(data, static_cast<uint16_t>(cursor), MaxPacketBytes);
        const FarPtr pixels = FarWindow(picture, static_cast<uint16_t>(position), MaxReach);
        const uint16_t head = FarGet16(bytes);  // the skip, then the size
        const uint8_t skip = static_cast<uint8_t>(head);
        const int8_t size = static_cast<int8_t>(head >> 8);
        if (size > 0) {
          const uint16_t count = static_cast<uint16_t>(size * unit);
          FarCopy(FarAdd(pixels, skip), FarAdd(bytes, 2), count);
          cursor += 2u + count;
          position += skip + count;
        } else {
          const uint16_t count = static_cast<uint16_t>(-size);
          if (WordForm) {
            FarFillWord(FarAdd(pixels, skip), FarGet16(FarAdd(bytes, 2)), count);
          } else {
            FarFill(FarAdd(pixels, skip), FarGet8(FarAdd(bytes, 2)), count);
          }
          cursor += 2u + unit;
          position += skip + count * unit;
        }
      } while (--batch != 0);
    }
    in.MoveTo(cursor);
    // The others, near the end of the data or of the picture, one test at a time.
    for (; packet < packets; ++packet) {
      uint8_t skip, sizeByte;
      in.Pair(skip, sizeByte);
      position += skip;
      const int8_t size = static_cast<int8_t>(sizeByte);
      if (size > 0) {
        const uint32_t bytes = static_cast<uint32_t>(size) * unit;
        out.Copy(in, position, bytes);
        position += bytes;
      } else {
        const uint32_t count = static_cast<uint32_t>(-size);
        if (WordForm) {
          const uint16_t word = in.Word();
          if (in.Overrun()) break;
          out.FillWords(position, word, count);
        } else {
          const uint8_t value = in.Byte();
          if (in.Overrun()) break;
          out.Fill(position, value, count);
        }
        position += count * unit;
      }
      if (in.Overrun()) break;
    }
    rowOffset = out.Clamp(rowOffset + rowBytes);
  }
}

}  // namespace

void FlicAnimation::DecodeDelta(int16_t wordForm) {
  ChunkInput in(*this);
  const PictureOutput out(*this);
  if (wordForm) {
    DecodeLines<true>(in, out, width);
  } else {
    DecodeLines<false>(in, out, width);
  }
  pictureReady = 1;
}
