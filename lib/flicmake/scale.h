// flicmake: pictures and video frames brought to the player's screen (libswscale).
//
// Pictures larger than the screen (320 x 200) are scaled down keeping their proportion:
// --scale fit shows all of the picture with bars of the background colour around it,
// --scale fill fills the screen and crops what stands over, --scale none leaves the
// picture as it is. Smaller pictures are kept as they are. The screen is shown at 4:3, so
// its pixels are 5:6 (narrower than tall); a video's frames keep their display aspect on
// it, while a picture keeps the proportion of its pixels (a 640 x 400 picture becomes
// 320 x 200).
#ifndef LIB_FLICMAKE_SCALE_H
#define LIB_FLICMAKE_SCALE_H

#include <cstdint>
#include <memory>

#include "lib/flicmake/common.h"
#include "lib/flicmake/flicmake.h"

struct SwsContext;

namespace flicmake {

struct Geometry {
  uint32_t sourceWidth = 0, sourceHeight = 0;
  bool scaled = false;            // false: frames are taken as they are
  uint32_t cropX = 0, cropY = 0;  // the part of the source taken
  uint32_t cropWidth = 0, cropHeight = 0;
  uint32_t scaledWidth = 0, scaledHeight = 0;  // that part's size on the screen
  uint32_t width = 0, height = 0;              // the frames' size
  uint32_t offsetX = 0, offsetY = 0;           // where the scaled part stands in them
};

// pixelAspect: the width of a source pixel as displayed over its height (a video's sample
// aspect ratio, times 6/5 for the screen's pixels), or 0 to keep the pixels' proportion.
Geometry PlanGeometry(uint32_t width, uint32_t height, double pixelAspect, ScaleMode mode);

// Scales RGB frames (3 bytes a pixel) by a plan.
class Scaler {
 public:
  // A scaler for the plan; an internal error when libswscale has none for its sizes.
  static Error Make(const Geometry& geometry, const uint8_t background[3],
                    std::unique_ptr<Scaler>* scaler);
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;

  // The frame for a source picture of the plan's size, rows stride bytes apart.
  Bytes Apply(const uint8_t* rgb, int stride);

 private:
  Scaler(const Geometry& geometry, const uint8_t background[3]);

  Geometry g_;
  uint8_t background_[3];
  SwsContext* context_ = nullptr;
  Bytes scaled_;
};

}  // namespace flicmake

#endif
