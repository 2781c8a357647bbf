// The near heap: a small arena in the data segment for the objects that the core must
// reach through near pointers (the animation object). First fit, with neighbouring free
// blocks joined when a block is released.
#include "platform/far.h"

namespace platform {
namespace {

constexpr uint16_t ArenaBytes = 2048;
constexpr uint16_t HeaderBytes = 4;
constexpr uint16_t Granule = 4;

// Each block starts with its header; blocks lie back to back over the whole arena.
struct Header {
  uint16_t bytes;  // the whole block, header included
  uint16_t used;
};

alignas(4) uint8_t arena[ArenaBytes];

Header* At(uint16_t offset) { return reinterpret_cast<Header*>(arena + offset); }

void Prepare() {
  if (At(0)->bytes == 0) *At(0) = Header{ArenaBytes, 0};
}

}  // namespace

void* NearAlloc(size_t size) {
  if (size == 0 || size > ArenaBytes - HeaderBytes) return nullptr;
  Prepare();
  const uint16_t need =
      static_cast<uint16_t>((size + HeaderBytes + Granule - 1) / Granule * Granule);
  for (uint16_t at = 0; at < ArenaBytes; at = static_cast<uint16_t>(at + At(at)->bytes)) {
    Header* h = At(at);
    if (h->used != 0 || h->bytes < need) continue;
    if (h->bytes - need >= HeaderBytes + Granule) {
      *At(static_cast<uint16_t>(at + need)) = Header{static_cast<uint16_t>(h->bytes - need), 0};
      h->bytes = need;
    }
    h->used = 1;
    return arena + at + HeaderBytes;
  }
  return nullptr;
}

void NearFree(void* p) {
  if (p == nullptr) return;
  reinterpret_cast<Header*>(static_cast<uint8_t*>(p) - HeaderBytes)->used = 0;
  for (uint16_t at = 0; at < ArenaBytes; at = static_cast<uint16_t>(at + At(at)->bytes)) {
    Header* h = At(at);
    if (h->used != 0) continue;
    while (at + h->bytes < ArenaBytes && At(static_cast<uint16_t>(at + h->bytes))->used == 0)
      h->bytes = static_cast<uint16_t>(h->bytes + At(static_cast<uint16_t>(at + h->bytes))->bytes);
  }
}

}  // namespace platform
