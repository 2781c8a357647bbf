// FlicAnimation::ReadChunkData, through the same reader the decoders use.
#include "flic/chunk_access.h"
#include "flic/flic_animation.h"

void FlicAnimation::ReadChunkData(FarPtr destination, uint32_t count) {
  ChunkInput in(*this);
  in.Read(destination, count);
}
