// The picture decoders' two ways through their packets, batched and careful
// (flic/decoder_ways.h), on the same chunk: see fuzz_targets.h for the layout of an input.
//
// Each way runs on an animation of its own, both set up alike (DecoderBench), and the run
// stops at the first thing in which they differ: a pixel, where reading stopped, whether
// the frame overran, whether a picture is ready. Payloads outside the format count as
// much as those within it: both ways clip and stop alike.
#include <vector>

#include "flic/decoder_ways.h"
#include "flic/flic_animation.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {

int DecoderWays(const uint8_t* data, size_t size) {
  enum Decoder { DeltaLine, DeltaWord, ByteRun, DecoderCount };
  static const char* const names[DecoderCount] = {"line delta", "word delta", "byte run"};
  Input in(data, size);
  const Decoder decoder = static_cast<Decoder>(in.U8() % DecoderCount);
  const uint32_t width = in.U16();
  const uint32_t height = in.U16();
  if (in.Left() > MaxFrameDataBytes) return 0;

  DecoderBench batched(width, height, in.Rest(), in.Left());
  DecoderBench careful(width, height, in.Rest(), in.Left());
  for (bool batches : {true, false}) {
    FlicAnimation& a = (batches ? batched : careful).animation();
    if (decoder == ByteRun) {
      DecodeByteRunBy(a, batches);
    } else {
      DecodeDeltaBy(a, decoder == DeltaWord ? 1 : 0, batches);
    }
  }

  const char* name = names[decoder];
  const FlicAnimation& b = batched.animation();
  const FlicAnimation& c = careful.animation();
  const std::vector<uint8_t> fast = batched.Picture();
  const std::vector<uint8_t> slow = careful.Picture();
  const size_t i = FirstDifference(fast.data(), slow.data(), fast.size());
  if (i != fast.size())
    Fail("%s: pixel %zu is %u the batched way, %u the careful way", name, i, fast[i], slow[i]);
  if (b.readCursor != c.readCursor || b.overrun != c.overrun)
    Fail("%s: the batched way stopped at %d (overrun %d), the careful way at %d (overrun %d)", name,
         b.readCursor, b.overrun, c.readCursor, c.overrun);
  if (b.pictureReady != c.pictureReady)
    Fail("%s: pictureReady %d the batched way, %d the careful way", name, b.pictureReady,
         c.pictureReady);
  return 0;
}

}  // namespace fuzz
