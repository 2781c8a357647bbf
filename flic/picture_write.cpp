// Writes of the picture decoders into frameBuffer, clipped at the end of the picture.
//
// Packets that run past the last pixel lie outside the format, but common encoders write
// them: their line deltas store one pixel beyond the right edge, which on the last row
// lies beyond the buffer. So such a packet is stored up to the last pixel, its remaining
// bytes are consumed from the chunk without being stored, and the chunk decodes on.
// Positions are 32-bit, so no packet or row skip wraps around into the picture.
#include "flic/flic_animation.h"
#include "platform/far.h"

namespace {

// How many of count bytes from position on lie inside a picture of size bytes.
uint32_t Fitting(uint32_t position, uint32_t count, uint32_t size) {
  if (position >= size) return 0;
  const uint32_t room = size - position;
  return count < room ? count : room;
}

}  // namespace

uint32_t FlicAnimation::ClampToPicture(uint32_t position) const {
  const uint32_t size = PictureBytes();
  return position < size ? position : size;
}

// Literals come straight from the frame's data into the picture, one copy per packet.
void FlicAnimation::CopyToPicture(uint32_t position, uint32_t count) {
  const uint32_t fit = Fitting(position, count, PictureBytes());
  if (fit != 0) ReadChunkData(FarAdd(frameBuffer, static_cast<uint16_t>(position)), fit);
  ReadChunkData(FarNull(), count - fit);
}

void FlicAnimation::FillPicture(uint32_t position, uint8_t value, uint32_t count) {
  const uint32_t fit = Fitting(position, count, PictureBytes());
  if (fit != 0) {
    FarFill(FarAdd(frameBuffer, static_cast<uint16_t>(position)), value,
            static_cast<uint16_t>(fit));
  }
}

// The word's low byte is the one that came first in the file; it lands on the left pixel
// of each pair. A run clipped after an odd number of bytes ends with that left pixel.
void FlicAnimation::FillPictureWords(uint32_t position, uint16_t word, uint32_t count) {
  const uint32_t fit = Fitting(position, count * 2, PictureBytes());
  if (fit == 0) return;
  const FarPtr start = FarAdd(frameBuffer, static_cast<uint16_t>(position));
  FarFillWord(start, word, static_cast<uint16_t>(fit / 2));
  if (fit % 2 != 0) {
    FarSet8(FarAdd(start, static_cast<uint16_t>(fit - 1)), static_cast<uint8_t>(word));
  }
}
