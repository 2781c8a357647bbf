// FlicAnimation::DecodeChunk: from a chunk's type to its decoder.
//
// Each chunk header is read where the previous decoder stopped. A chunk's size serves
// only to skip the types that are not decoded and as the byte count of a copy; it never
// says where the next chunk begins.
#include "flic/flic_animation.h"
#include "platform/far.h"

bool FlicAnimation::DecodeChunk(ChunkHeader& header) {
  uint8_t raw[ChunkHeaderSize];
  ReadChunkData(FarFromNear(raw, ChunkHeaderSize), ChunkHeaderSize);
  if (overrun) return false;
  header = ParseChunkHeader(raw);
  // Below 6 the payload size wraps to a huge count, which overruns the frame's data.
  const uint32_t payload = header.size - ChunkHeaderSize;
  switch (header.type) {
    case ChunkColor256:
    case ChunkColor64:
      DecodeColor();
      break;
    case ChunkDeltaWord:
      DecodeDelta(1);
      break;
    case ChunkDeltaLine:
      DecodeDelta(0);
      break;
    case ChunkBlack:
      DecodeBlack();
      break;
    case ChunkByteRun:
      DecodeByteRun();
      break;
    case ChunkCopy:
    case ChunkStamp:
      DecodeCopy(payload);
      break;
    default:
      ReadChunkData(FarNull(), payload);
      break;
  }
  return true;
}
