/*
 * Turns a plan and its indexed frames into one file, with a digest for each frame by which a later
 * decoding can be checked. Frames are encoded in parallel within a block, then joined in the
 * plan's order on the calling thread, which also handles errors, sizes, digests and progress. The
 * size is counted to the end even when the file outgrows keep and its body is dropped.
 */
#include "lib/flicmake/encode.h"

#include <algorithm>
#include <cstring>

#include "lib/flicmake/parallel.h"

namespace flicmake {

uint64_t ShownDigest(const uint8_t* pixels, size_t bytes, const uint8_t* palette) {
  // Eight bytes at a time, each word mixed in by a multiplication and a rotation (the
  // frames compared are the encoder's own: no one chooses them to collide).
  uint64_t h = 0x9E3779B97F4A7C15u ^ bytes;
  auto mix = [&h](uint64_t word) {
    h ^= word * 0xC2B2AE3D27D4EB4Fu;
    h = (h << 31 | h >> 33) * 0x9E3779B185EBCA87u;
  };
  auto all = [&](const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      // Words are read in the machine's own byte order, so digests compare only with those made on
      // the same kind of machine.
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      mix(word);
    }
    uint64_t rest = 0;
    std::memcpy(&rest, p + i, n - i);
    // The top byte takes the number of bytes left over (0 to 7). A length that divides by 8, such
    // as 768, still mixes in one last word, a zero.
    mix(rest ^ uint64_t{n - i} << 56);
  };
  all(pixels, bytes);
  all(palette, PaletteBytes);
  return h ^ h >> 29;
}

Error Encode(const Work& work, const IndexedFrames& frames, const Plan& plan,
             flicenc::FileKind kind, const std::vector<std::string>& names, Encoded* encoded,
             Phase* progress, size_t keep) {
  const bool wordDelta = kind != flicenc::FileKind::Fli;
  const size_t pictureBytes = size_t{frames.width} * frames.height;
  Encoded e;
  Bytes body;
  size_t bodyBytes = 0;
  // Frames go in blocks, a thread a frame, then into the file in order.
  const size_t block = std::max<size_t>(64, size_t{8} * work.threads);
  std::vector<flicenc::EncodedFrame> made;
  for (size_t first = 0; first < plan.frames.size(); first += block) {
    const size_t n = std::min(block, plan.frames.size() - first);
    made.resize(n);
    ParallelFor(work.threads, n, [&](size_t k) {
      const size_t j = first + k;
      const size_t f = plan.frames[j];
      // The frame before is the plan's, which need not be f - 1. As encoding is lossless, its
      // source picture is what the screen holds, so no thread waits for another's result.
      const uint8_t* before = j == 0 ? nullptr : frames.pixels[plan.frames[j - 1]].data();
      const uint8_t* beforePalette = j == 0 ? nullptr : frames.Palette(plan.frames[j - 1]).data();
      made[k] = flicenc::EncodeFrame(kind, frames.width, frames.height, before, beforePalette,
                                     frames.pixels[f].data(), frames.Palette(f).data(), wordDelta,
                                     flicenc::Picture::Auto);
    });
    for (size_t k = 0; k < n; ++k) {
      const size_t f = plan.frames[first + k];
      if (!made[k].error.empty()) return Failed(names[f] + ": " + made[k].error);
      bodyBytes += made[k].bytes.size();
      // bodyBytes only grows, so once a frame goes past keep, no later one is appended to the
      // emptied body. The swap gives its memory back.
      if (FlicHeaderSize + bodyBytes <= keep) {
        body.insert(body.end(), made[k].bytes.begin(), made[k].bytes.end());
      } else {
        Bytes().swap(body);
      }
      e.info.push_back(made[k].info);
      e.shown.push_back(
          ShownDigest(frames.pixels[f].data(), pictureBytes, frames.Palette(f).data()));
    }
    if (progress != nullptr) progress->Step(n);
  }
  // Tested before the count is cast to the header's 16 bits.
  if (e.info.size() > 0xFFFF) return Failed("more than 65,535 frames");
  e.bytes = FlicHeaderSize + bodyBytes;
  if (e.bytes <= keep) {
    e.file = flicenc::FileHeader(kind, frames.width, frames.height, plan.speed,
                                 static_cast<uint16_t>(e.info.size()), body.size());
    e.file.insert(e.file.end(), body.begin(), body.end());
  }
  *encoded = std::move(e);
  return {};
}

}  // namespace flicmake
