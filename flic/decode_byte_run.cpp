#include "flic/chunk_access.h"
#include "flic/flic_animation.h"
#include "platform/far.h"

// Each of the height rows: a packet count, then packets whose signed size gives either
// -size literal bytes (below 0) or one byte written size times (0 or more). Packets may
// run on into the next row; at the end of the picture they are clipped.
void FlicAnimation::DecodeByteRun() {
  ChunkInput in(*this);
  const PictureOutput out(*this);
  const uint16_t rows = height;
  const uint32_t rowBytes = width;
  for (uint16_t row = 0; row < rows && !in.Overrun(); ++row) {
    const uint8_t packets = in.Byte();
    uint32_t position = row * rowBytes;
    for (uint8_t packet = 0; packet < packets; ++packet) {
      const int8_t size = static_cast<int8_t>(in.Byte());
      if (size < 0) {
        const uint32_t count = static_cast<uint32_t>(-size);
        out.Copy(in, position, count);
        position += count;
      } else {
        const uint8_t value = in.Byte();
        if (in.Overrun()) break;
        out.Fill(position, value, static_cast<uint32_t>(size));
        position += static_cast<uint32_t>(size);
      }
      if (in.Overrun()) break;
    }
  }
  pictureReady = 1;
}
