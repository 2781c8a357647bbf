#include "flic/chunk_access.h"
#include "flic/flic_animation.h"
#include "platform/far.h"

namespace {
constexpr uint32_t PaletteEntries = PaletteBytes / 3;

// Each of the bytes shifted right by 2, four at a time (the bits that a shift of the
// whole word moves into a byte from its neighbour are masked off).
void DivideByFour(uint8_t* bytes, uint16_t count) {
  uint16_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t four;
    __builtin_memcpy(&four, bytes + i, 4);
    four = (four >> 2) & 0x3F3F3F3Fu;
    __builtin_memcpy(bytes + i, &four, 4);
  }
  for (; i < count; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] >> 2);
}
}  // namespace

// Palette packets: a skip of entries, then count colours (0 stands for 256). With
// paletteMode 1 the file's components are 8-bit and are stored divided by 4.
void FlicAnimation::DecodeColor() {
  ChunkInput in(*this);
  const uint16_t packets = in.Word();
  uint32_t index = 0;  // 32 bits: skips and counts may carry it far past entry 255
  for (uint16_t packet = 0; packet < packets && !in.Overrun(); ++packet) {
    index += in.Byte();
    uint32_t count = in.Byte();
    if (count == 0) count = PaletteEntries;
    // Colours past entry 255 lie outside the format: the entries that exist are stored,
    // the rest of the packet's bytes are consumed and dropped.
    const uint32_t fit = index >= PaletteEntries
                             ? 0
                             : (count < PaletteEntries - index ? count : PaletteEntries - index);
    uint8_t* first = palette + 3 * (index < PaletteEntries ? index : PaletteEntries);
    const uint16_t bytes = static_cast<uint16_t>(3 * fit);
    in.Read(FarFromNear(first, bytes), bytes);
    // Entries stored are divided even when the colours past entry 255 then run out, so
    // that no 8-bit value is left in the palette.
    if (paletteMode == 1 && !in.Overrun()) DivideByFour(first, bytes);
    in.Read(FarNull(), 3 * (count - fit));
    if (in.Overrun()) break;
    index += count;
  }
  // Set also after an overrun: the packets before it have been stored.
  paletteChanged = 1;
}
