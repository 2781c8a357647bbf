// Making and releasing FlicAnimation objects.
#include "flic/flic_animation.h"
#include "flic/speed.h"
#include "platform/far.h"

FlicAnimation* FlicAnimation::Create(uint16_t width, uint16_t height, uint16_t frameCount,
                                     uint16_t speed) {
  void* storage = platform::NearAlloc(sizeof(FlicAnimation));
  if (storage == nullptr) return nullptr;
  FlicAnimation* animation =
      new (platform::inPlace, storage) FlicAnimation(width, height, frameCount, speed);
  // Every decoder writes into the frame buffer, so an object without one is refused here
  // rather than handed out: no memory for it, an empty picture (0 x n), or a picture
  // above MaxPictureBytes.
  if (FarIsNull(animation->frameBuffer)) {
    Destroy(animation);
    return nullptr;
  }
  return animation;
}

FlicAnimation* FlicAnimation::ForFile(const FlicHeader& h, int16_t slot) {
  FlicAnimation* animation = Create(h.width, h.height, h.frames, HeaderSpeedMs(h));
  if (animation == nullptr) return nullptr;
  animation->paletteMode = h.magic == FlcMagic ? 1 : 2;
  animation->fileSlot = slot;
  return animation;
}

void FlicAnimation::Destroy(FlicAnimation* animation) {
  if (animation == nullptr) return;
  // The destructor is not virtual; the qualified call names the one that runs.
  animation->FlicAnimation::~FlicAnimation();
  platform::NearFree(animation);
}
