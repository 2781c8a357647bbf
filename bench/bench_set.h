// The animations the decode benchmark measures, made with the encoder.
#ifndef BENCH_BENCH_SET_H
#define BENCH_BENCH_SET_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct MadeFile {
  std::string name;  // file name, e.g. "line1-320x200.flc"
  std::string what;  // one line for the report
  std::vector<uint8_t> (*make)();
};

// Every generated file, in the order of the report:
//   noise.flc   full pictures of noise: byte-run frames of literals and runs of 1 to 48
//               pixels alternating with uncompressed frames, the palette new every 8th
//   delta.flc   eight 24 x 24 sprites over a still background: small word-form deltas
//   lines.fli   an FLI whose bands of stripes scroll: line-form deltas over half the rows
// and at each of 64x64, 160x100, 320x200 and 256x255 (a frame count that makes about
// 1.9 million pixels a file):
//   line1-WxH   dense line-form deltas: every row changed in spans of one pixel, three or
//               four pixels apart (up to 16,000 packets a frame); half the spans literals,
//               half runs
//   line2-WxH   the same with spans of two pixels
//   word1-WxH   dense word-form deltas, spans of one word (two pixels)
//   word2-WxH   the same with spans of two words
//   byterun-WxH every frame a new picture in a byte-run chunk: runs and literals of 1 to
//               16 pixels
//   copy-WxH    every frame a new picture of noise in an uncompressed chunk (the first
//               is a byte run: with its palette, a whole picture would be too large)
const std::vector<MadeFile>& MadeFiles();

}  // namespace bench

#endif
