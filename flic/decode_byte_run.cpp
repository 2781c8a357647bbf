#include "flic/flic_animation.h"
#include "platform/far.h"

// Each of the height rows: a packet count, then packets whose signed size gives either
// -size literal bytes (below 0) or one byte written size times (0 or more). Packets may
// run on into the next row; at the end of the picture they are clipped.
void FlicAnimation::DecodeByteRun() {
  for (uint16_t row = 0; row < height && !overrun; ++row) {
    const uint8_t packets = ReadChunkByte();
    uint32_t position = uint32_t{row} * width;
    for (uint8_t packet = 0; packet < packets && !overrun; ++packet) {
      const int8_t size = static_cast<int8_t>(ReadChunkByte());
      if (size < 0) {
        const uint32_t count = static_cast<uint32_t>(-size);
        CopyToPicture(position, count);
        position += count;
      } else {
        const uint8_t value = ReadChunkByte();
        if (overrun) break;
        FillPicture(position, value, static_cast<uint32_t>(size));
        position += static_cast<uint32_t>(size);
      }
    }
  }
  pictureReady = 1;
}
