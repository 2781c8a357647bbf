#include "flic/animation.h"

#include "platform/far.h"

Animation::Animation(uint16_t width_, uint16_t height_, uint16_t frameCount_, uint16_t speed_)
    : width(width_),
      height(height_),
      frameCount(frameCount_),
      currentFrame(0),
      speed(speed_),
      paletteMode(0),
      busy(0),
      pictureReady(0),
      paletteChanged(0),
      palette(),
      frameBuffer(FarNull()),
      fileSlot(0) {
  // A picture above MaxPictureBytes is not allocated at all: the decoders fill and offset
  // the picture with 16-bit counts. FarAlloc gives nothing for 0 bytes, so an empty
  // picture has no frame buffer either. The heap hands out blocks as they were left; the
  // picture starts black, like the palette, so that a file beginning with a delta
  // decodes to the same pixels every time.
  const uint32_t bytes = uint32_t{width} * height;
  if (bytes > MaxPictureBytes) return;
  frameBuffer = platform::FarAlloc(bytes);
  if (!FarIsNull(frameBuffer)) FarFill(frameBuffer, 0, static_cast<uint16_t>(bytes));
}

Animation::~Animation() {
  if (!FarIsNull(frameBuffer)) platform::FarFree(frameBuffer);
}

int16_t Animation::NextFrame() { return 1; }
