#include "lib/flicmake/encode.h"

#include <algorithm>

#include "lib/flicmake/parallel.h"

namespace flicmake {

Error Encode(const Work& work, const IndexedFrames& frames, const Plan& plan,
             flicenc::FileKind kind, bool keepShown, const std::vector<std::string>& names,
             Encoded* encoded, Phase* progress) {
  const bool wordDelta = kind != flicenc::FileKind::Fli;
  Encoded e;
  Bytes body;
  // Frames go in blocks, a thread a frame, then into the file in order.
  const size_t block = std::max<size_t>(64, size_t{8} * work.threads);
  std::vector<flicenc::EncodedFrame> made;
  for (size_t first = 0; first < plan.frames.size(); first += block) {
    const size_t n = std::min(block, plan.frames.size() - first);
    made.resize(n);
    ParallelFor(work.threads, n, [&](size_t k) {
      const size_t j = first + k;
      const size_t f = plan.frames[j];
      const uint8_t* before = j == 0 ? nullptr : frames.pixels[plan.frames[j - 1]].data();
      const uint8_t* beforePalette = j == 0 ? nullptr : frames.Palette(plan.frames[j - 1]).data();
      made[k] = flicenc::EncodeFrame(kind, frames.width, frames.height, before, beforePalette,
                                     frames.pixels[f].data(), frames.Palette(f).data(), wordDelta,
                                     flicenc::Picture::Auto);
    });
    for (size_t k = 0; k < n; ++k) {
      const size_t f = plan.frames[first + k];
      if (!made[k].error.empty()) return Failed(names[f] + ": " + made[k].error);
      body.insert(body.end(), made[k].bytes.begin(), made[k].bytes.end());
      e.info.push_back(made[k].info);
      if (keepShown) {
        e.shown.push_back(frames.pixels[f]);
        e.palettes.push_back(&frames.Palette(f));
      }
    }
    if (progress != nullptr) progress->Step(n);
  }
  if (e.info.size() > 0xFFFF) return Failed("more than 65,535 frames");
  e.file = flicenc::FileHeader(kind, frames.width, frames.height, plan.speed,
                               static_cast<uint16_t>(e.info.size()), body.size());
  e.file.insert(e.file.end(), body.begin(), body.end());
  *encoded = std::move(e);
  return {};
}

}  // namespace flicmake
