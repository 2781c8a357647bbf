// Helpers shared by the fuzz targets.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/far.h"

class FlicAnimation;

namespace fuzz {

// Reports a fault found by the input and stops the process, as a crash that libFuzzer
// records (and that fails a replaying test).
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A folder of this process's own under the system's temporary folder, made at the first
// call and removed (with whatever is in it) when the process exits normally.
const std::string& ProcessTempDir();

// The names of the entries of ProcessTempDir(), "." and ".." left out.
std::vector<std::string> ProcessTempDirNames();

// Removes everything in ProcessTempDir().
void ClearProcessTempDir();

// PatternBytes bytes of a pattern that repeats only every 64 KB, so that a byte stored or
// read at the wrong place shows; each seed starts it at another place. Made once: a loop
// over every byte of every input would be most of a run's time, each of its comparisons
// traced by the fuzzer's coverage.
constexpr size_t PatternBytes = 0x10000;
const uint8_t* Pattern(uint8_t seed);

// Where a and b (n bytes each) first differ, or n when they are the same.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n);

// The input, read from the front; reads past its end give zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  size_t Left() const { return Empty() ? 0 : size_ - at_; }
  uint8_t U8() { return Empty() ? 0 : data_[at_++]; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
  const uint8_t* Rest() const { return data_ + (Empty() ? size_ : at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Handlers for error codes 1 and 3 that note the raise and return, so that a run goes
// on after a raise instead of ending the process. Raises() counts them since Arm().
class RaiseRecorder {
 public:
  RaiseRecorder();   // registers the handlers
  ~RaiseRecorder();  // removes them again
  RaiseRecorder(const RaiseRecorder&) = delete;
  RaiseRecorder& operator=(const RaiseRecorder&) = delete;
  static uint32_t Raises();
  static int16_t LastCode();
};

// Puts the host's XMS driver, fault injection and the registry's handlers back as they
// are at the program's start.
void RestoreHostDefaults();

// A FlicAnimation as NextFrame leaves it before a frame's first chunk, for a decoder to
// run on. The picture is width x height as an input gives them, brought within what a
// frame buffer can be (a width of 0 is taken as 1, a height that makes the picture too
// large as what fits); picture and palette start with a pattern, so that every byte a
// decoder stores shows. The frame's data is a copy of size bytes (at most
// MaxFrameDataBytes) in a block of its own size, so that the host's far pointers stop any
// read beyond it. Fails the run when there is no memory for them.
class DecoderBench {
 public:
  DecoderBench(uint32_t width, uint32_t height, const uint8_t* data, size_t size);
  ~DecoderBench();
  DecoderBench(const DecoderBench&) = delete;
  DecoderBench& operator=(const DecoderBench&) = delete;

  FlicAnimation& animation() { return *animation_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // The picture and palette as they stand.
  std::vector<uint8_t> Picture() const;
  std::vector<uint8_t> Palette() const;

 private:
  uint32_t width_;
  uint32_t height_;
  FlicAnimation* animation_;
  FarPtr frameData_;
};

}  // namespace fuzz

#endif
