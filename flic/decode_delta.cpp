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
struct Form {
  static constexpr uint32_t unit = WordForm ? 2 : 1;
  // The most a packet reads (skip, size and 127 units of literals) and the farthest pixel
  // it reaches beyond the position before its skip (a skip of 255, then a run of 128 units).
  static constexpr uint32_t MaxPacketBytes = 2 + 127 * unit;
  static constexpr uint32_t MaxReach = 255 + 128 * unit;
};

// Where the fast way stopped: the read cursor, the position and the packets done.
struct FastPackets {
  uint32_t cursor;
  uint32_t position;
  uint16_t packet;
};

// Packets whose bytes all lie in the frame's data and whose pixels all lie in the picture,
// however large their skip and size, need no test of their own: each reads at most
// MaxPacketBytes and reaches at most MaxReach pixels on, so one window of each size,
// tested against the readable data and the picture as the loop's own condition, holds
// every access of the packet, and those accesses are checked against the windows' constant
// sizes, which the compiler proves. Stops before the first packet that has no such
// windows (near the end of the data or of the picture), which takes the way of one test at
// a time. A function of its own, so that the loop's few values stay in registers. Only
// where far accesses are checked: elsewhere FarTryWindow gives no window.
template <bool WordForm>
__attribute__((noinline)) FastPackets DecodeFast(FarPtr frameData, uint32_t end, FarPtr frameBuffer,
                                                 uint32_t pictureBytes, uint32_t cursor,
                                                 uint32_t position, uint32_t packets) {
  constexpr uint32_t unit = Form<WordForm>::unit;
  const FarPtr data = FarWindow(frameData, 0, static_cast<uint16_t>(end));
  const FarPtr picture = FarWindow(frameBuffer, 0, static_cast<uint16_t>(pictureBytes));
  uint32_t left = packets;
  for (; left != 0; --left) {
    FarPtr bytes = FarNull();
    FarPtr pixels = FarNull();
    if (!FarTryWindow(data, cursor, Form<WordForm>::MaxPacketBytes, bytes) ||
        !FarTryWindow(picture, position, Form<WordForm>::MaxReach, pixels)) {
      break;
    }
    const uint32_t skip = FarGet8(bytes);
    const int32_t size = static_cast<int8_t>(FarGet8(FarAdd(bytes, 1)));
    pixels = FarAdd(pixels, static_cast<uint16_t>(skip));
    position += skip;
    // Packets of one or two units, most of those of dense deltas, as the stores of their
    // first and their last unit (the same one for a single unit; for a run of one or two,
    // the last is count / 2 units on, which the compiler bounds without the test above).
    if (size > 0) {
      const uint32_t count = static_cast<uint32_t>(size) * unit;
      const FarPtr literals = FarAdd(bytes, 2);
      if (size > 2) {
        FarCopy(pixels, literals, static_cast<uint16_t>(count));
      } else if (WordForm) {
        FarSet16(pixels, FarGet16(literals));
        FarSet16(FarAdd(pixels, static_cast<uint16_t>(count - 2)),
                 FarGet16(FarAdd(literals, static_cast<uint16_t>(count - 2))));
      } else {
        FarSet8(pixels, FarGet8(literals));
        FarSet8(FarAdd(pixels, static_cast<uint16_t>(count - 1)),
                FarGet8(FarAdd(literals, static_cast<uint16_t>(count - 1))));
      }
      cursor += 2 + count;
      position += count;
    } else {
      const uint32_t count = static_cast<uint32_t>(-size);
      const FarPtr value = FarAdd(bytes, 2);
      if (WordForm) {
        const uint16_t word = FarGet16(value);
        if (count - 1 >= 2) {
          FarFillWord(pixels, word, static_cast<uint16_t>(count));
        } else {
          FarSet16(pixels, word);
          FarSet16(FarAdd(pixels, static_cast<uint16_t>(count / 2 * 2)), word);
        }
      } else {
        const uint8_t byte = FarGet8(value);
        if (count - 1 >= 2) {
          FarFill(pixels, byte, static_cast<uint16_t>(count));
        } else {
          FarSet8(pixels, byte);
          FarSet8(FarAdd(pixels, static_cast<uint16_t>(count / 2)), byte);
        }
      }
      cursor += 2 + unit;
      position += count * unit;
    }
  }
  return FastPackets{cursor, position, static_cast<uint16_t>(packets - left)};
}

template <bool WordForm>
void DecodeLines(ChunkInput& in, const PictureOutput& out, uint32_t rowBytes) {
  constexpr uint32_t unit = Form<WordForm>::unit;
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
    uint32_t cursor = in.Cursor();
    if (platform::FarAccessChecked) {
      const FastPackets done = DecodeFast<WordForm>(in.Data(), in.End(), out.Picture(), out.Size(),
                                                    cursor, position, packets);
      cursor = done.cursor;
      position = done.position;
      packet = done.packet;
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
