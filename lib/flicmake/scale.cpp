/*
 * Picks the size and position at which a source picture lands in a frame, then builds the frames
 * accordingly. PlanGeometry does the arithmetic once, and Scaler keeps a copy of the result and
 * applies it to each picture. Where the plan asks for scaling, a picture is cropped, resampled
 * into a buffer and pasted over the background; otherwise its rows are copied.
 */
#include "lib/flicmake/scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace flicmake {

namespace {
// Never below 1, so that a very flat picture keeps a row: 10000 x 10 at ratio 1000 gives 320 /
// 1000 = 0.32, which would round to 0.
uint32_t Round(double v) { return static_cast<uint32_t>(std::max(1.0, std::floor(v + 0.5))); }
}  // namespace

Geometry PlanGeometry(uint32_t width, uint32_t height, double pixelAspect, ScaleMode mode) {
  Geometry g;
  g.sourceWidth = g.cropWidth = g.width = g.scaledWidth = width;
  g.sourceHeight = g.cropHeight = g.height = g.scaledHeight = height;
  if (mode == ScaleMode::None || (width <= ScreenWidth && height <= ScreenHeight)) return g;
  g.scaled = true;
  const double k = pixelAspect > 0 ? pixelAspect : 1.0;
  const double ratio = width * k / height;  // the picture's width over its height, in screen pixels
  const double screen = double{ScreenWidth} / ScreenHeight;
  g.width = ScreenWidth;
  g.height = ScreenHeight;
  if (mode == ScaleMode::Fit) {
    if (ratio >= screen) {
      g.scaledWidth = ScreenWidth;
      g.scaledHeight = std::min<uint32_t>(ScreenHeight, Round(ScreenWidth / ratio));
    } else {
      g.scaledHeight = ScreenHeight;
      g.scaledWidth = std::min<uint32_t>(ScreenWidth, Round(ScreenHeight * ratio));
    }
    // An odd remainder leaves the wider bar right or below: 640 x 480 with square pixels becomes
    // 267 x 200, with 26 columns left and 27 right.
    g.offsetX = (ScreenWidth - g.scaledWidth) / 2;
    g.offsetY = (ScreenHeight - g.scaledHeight) / 2;
  } else {
    g.scaledWidth = ScreenWidth;
    g.scaledHeight = ScreenHeight;
    if (ratio > screen) {
      // Cropping happens in source pixels, before scaling; the ratio already includes the pixel
      // aspect, so it cancels out here.
      g.cropWidth = std::min(width, Round(width * screen / ratio));
      g.cropX = (width - g.cropWidth) / 2;
    } else {
      g.cropHeight = std::min(height, Round(height * ratio / screen));
      g.cropY = (height - g.cropHeight) / 2;
    }
  }
  return g;
}

Scaler::Scaler(const Geometry& geometry, const uint8_t background[3]) : g_(geometry) {
  std::memcpy(background_, background, 3);
  if (g_.scaled) {
    context_ = sws_getContext(static_cast<int>(g_.cropWidth), static_cast<int>(g_.cropHeight),
                              AV_PIX_FMT_RGB24, static_cast<int>(g_.scaledWidth),
                              static_cast<int>(g_.scaledHeight), AV_PIX_FMT_RGB24,
                              SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // Reused by every Apply, so calls on one Scaler must not overlap.
    scaled_.resize(size_t{g_.scaledWidth} * g_.scaledHeight * 3);
  }
}

Error Scaler::Make(const Geometry& geometry, const uint8_t background[3],
                   std::unique_ptr<Scaler>* scaler) {
  scaler->reset(new Scaler(geometry, background));
  // A null context is an error only for a scaled plan; an unscaled one never makes a context.
  if (geometry.scaled && (*scaler)->context_ == nullptr) {
    scaler->reset();
    return Internal("no scaler for pictures of " + Grouped(geometry.cropWidth) + " x " +
                    Grouped(geometry.cropHeight) + " pixels");
  }
  return {};
}

Scaler::~Scaler() { sws_freeContext(context_); }

Bytes Scaler::Apply(const uint8_t* rgb, int stride) {
  Bytes frame(size_t{g_.width} * g_.height * 3);
  if (!g_.scaled) {
    for (uint32_t y = 0; y < g_.height; ++y) {
      std::memcpy(&frame[size_t{y} * g_.width * 3], rgb + size_t{y} * stride, g_.width * 3);
    }
    return frame;
  }
  // The crop is made by moving the start pointer; the stride stays that of the whole source row.
  const uint8_t* source[4] = {rgb + size_t{g_.cropY} * stride + size_t{g_.cropX} * 3, nullptr,
                              nullptr, nullptr};
  const int sourceStride[4] = {stride, 0, 0, 0};
  uint8_t* target[4] = {scaled_.data(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {static_cast<int>(g_.scaledWidth * 3), 0, 0, 0};
  sws_scale(context_, source, sourceStride, 0, static_cast<int>(g_.cropHeight), target,
            targetStride);
  for (size_t i = 0; i < frame.size(); i += 3) std::memcpy(&frame[i], background_, 3);
  for (uint32_t y = 0; y < g_.scaledHeight; ++y) {
    std::memcpy(&frame[(size_t{y + g_.offsetY} * g_.width + g_.offsetX) * 3],
                &scaled_[size_t{y} * g_.scaledWidth * 3], size_t{g_.scaledWidth} * 3);
  }
  return frame;
}

}  // namespace flicmake
