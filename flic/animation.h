// The animation object: what the player needs to show an animation.
#ifndef FLIC_ANIMATION_H
#define FLIC_ANIMATION_H

#include <stdint.h>

#include "flic/format.h"
#include "platform/far.h"

class Animation {
 public:
  // Stores the four values, clears the counters and flags, and allocates frameBuffer
  // with width x height bytes (the product formed in 32 bits); frameBuffer stays null
  // when that fails, when the product is 0, or when it is above MaxPictureBytes. The
  // palette and the picture start as zeros.
  Animation(uint16_t width, uint16_t height, uint16_t frameCount, uint16_t speed);

  // Decodes the next frame. Animation's own does nothing and returns 1.
  virtual int16_t NextFrame();

  uint16_t width;
  uint16_t height;
  uint16_t frameCount;
  uint16_t currentFrame;   // 1-based number of the frame the next call decodes; 0 before the first
  uint16_t speed;          // milliseconds from one frame to the next
  int16_t paletteMode;     // 1: palette components are 8-bit and divided by 4 when loaded
  int16_t busy;            // 1 while NextFrame decodes a frame (and after one that failed)
  int16_t pictureReady;    // 1 once the frame buffer holds a picture; never cleared
  int16_t paletteChanged;  // set by palette chunks, cleared by the player after the upload
  uint8_t palette[PaletteBytes];
  FarPtr frameBuffer;  // width x height bytes, rows top to bottom, adjacent
  int16_t fileSlot;    // FileTable slot of the animation file

  // Bytes in frameBuffer (width x height), 0 when there is none.
  uint32_t PictureBytes() const { return FarIsNull(frameBuffer) ? 0 : uint32_t{width} * height; }

 protected:
  // Releases frameBuffer. The table of virtual operations holds NextFrame alone, so the
  // destructor is not virtual; it is protected, so that no object is destroyed through
  // a pointer to its base, which would leave the derived part's destructor out. Only a
  // derived class's own destructor runs it (FlicAnimation, which is final).
  ~Animation();
};

#endif
