#include "flic/flic_animation.h"
#include "platform/far.h"

// The whole picture to index 0, in one fill. Reads nothing and leaves pictureReady alone.
void FlicAnimation::DecodeBlack() {
  const uint32_t bytes = PictureBytes();  // at most MaxPictureBytes: fits the fill's count
  if (bytes != 0) FarFill(frameBuffer, 0, static_cast<uint16_t>(bytes));
}
