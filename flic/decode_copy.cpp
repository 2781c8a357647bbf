#include "flic/flic_animation.h"
#include "platform/far.h"

// count bytes of pixels, row by row from the top left, one copy per row. A count above
// the picture lies outside the format: the rows are filled and the bytes beyond them
// skipped. The count is clipped first, so a huge one (a chunk size below 6 makes one)
// costs at most height rows before its skip runs out of frame data.
void FlicAnimation::DecodeCopy(uint32_t count) {
  const uint32_t picture = PictureBytes();
  const uint32_t stored = count < picture ? count : picture;
  uint32_t position = 0;
  while (position < stored && !overrun) {
    const uint32_t left = stored - position;
    const uint32_t row = left < width ? left : width;
    ReadChunkData(FarAdd(frameBuffer, static_cast<uint16_t>(position)), row);
    position += row;
  }
  ReadChunkData(FarNull(), count - stored);
  pictureReady = 1;
}
