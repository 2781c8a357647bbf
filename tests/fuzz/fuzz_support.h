// Helpers shared by the fuzz targets.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Reports a fault found by the input and stops the process, as a crash that libFuzzer
// records (and that fails a replaying test).
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A folder of this process's own under the system's temporary folder, made at the first
// call and removed (with whatever is in it) when the process exits normally.
const std::string& ProcessTempDir();

// Removes everything in ProcessTempDir().
void ClearProcessTempDir();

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

}  // namespace fuzz

#endif
