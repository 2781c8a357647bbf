#include "flic/flic_animation.h"
#include "platform/far.h"

// The frame's data is the only input of the decoders, and nothing beyond it is ever read:
// a request for more bytes than remain (or for any byte of a frame without data) copies
// nothing, leaves readCursor where it is and sets overrun. From then on every request of
// this frame does nothing; the decoders leave their loops and NextFrame hands out no
// further chunk. readCursor never passes frameDataLength, which stays below 65,535, so
// the sums below cannot wrap and the copy's count fits 16 bits.
void FlicAnimation::ReadChunkData(FarPtr destination, uint32_t count) {
  if (overrun) return;
  const uint32_t cursor = static_cast<uint32_t>(readCursor);
  const uint32_t remaining = FarIsNull(frameData) ? 0 : frameDataLength - cursor;
  if (count > remaining) {
    overrun = true;
    return;
  }
  if (!FarIsNull(destination) && count != 0) {
    FarCopy(destination, FarAdd(frameData, static_cast<uint16_t>(cursor)),
            static_cast<uint16_t>(count));
  }
  readCursor = static_cast<int32_t>(cursor + count);
}
