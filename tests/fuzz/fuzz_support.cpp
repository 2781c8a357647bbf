/*
 * Gives the fuzz targets their shared scaffolding: a temporary folder per process, a fixed byte
 * pattern, error recording and a prepared animation for running one decoder. The folder's path,
 * owner and open stream are file-wide state that ProcessTempDir sets up on demand, and listing and
 * clearing go through it. A DecoderBench fills picture and palette from the pattern, so a target
 * can run a decoder and then compare copies of both. Failures of the setup itself end in Fail,
 * which aborts.
 */
#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "platform/hosted/fault_injection.h"
#include "platform/hosted/xms_host.h"
#include "player/program.h"

namespace fuzz {
namespace {

uint32_t raises;
int16_t lastCode;

// Handlers receive no arguments, so each code needs a function of its own to record which one was
// raised.
void OnRaise1() {
  ++raises;
  lastCode = 1;
}
void OnRaise3() {
  ++raises;
  lastCode = 3;
}

std::string* tempDir;
pid_t tempDirOwner;  // a child forked by a death test makes a folder of its own
DIR* tempDirStream;  // kept open and rewound: opening one allocates 32 KB each time

void RemoveTempDir() {
  std::error_code ignored;
  // A forked child inherits both the pointer and the exit registration; without the owner check
  // its exit would delete the folder its parent still uses.
  if (tempDir != nullptr && tempDirOwner == getpid())
    std::filesystem::remove_all(*tempDir, ignored);
}

}  // namespace

void Fail(const char* format, ...) {
  std::fprintf(stderr, "fuzz: ");
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  std::abort();
}

const std::string& ProcessTempDir() {
  if (tempDir == nullptr || tempDirOwner != getpid()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vgaplayer-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
    // Registered only for the first folder, since a forked child already carries the parent's
    // registration.
    if (tempDir == nullptr) std::atexit(RemoveTempDir);
    delete tempDir;
    tempDir = new std::string(pattern);
    tempDirOwner = getpid();
    if (tempDirStream != nullptr) closedir(tempDirStream);  // the parent's folder
    tempDirStream = opendir(pattern.c_str());
    if (tempDirStream == nullptr) Fail("cannot read %s", pattern.c_str());
  }
  return *tempDir;
}

std::vector<std::string> ProcessTempDirNames() {
  ProcessTempDir();
  // Rewinding also makes the stream pick up entries added or removed since the last listing.
  rewinddir(tempDirStream);
  std::vector<std::string> names;
  while (const dirent* e = readdir(tempDirStream)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  return names;
}

void ClearProcessTempDir() {
  // Plain unlinks, as the targets make only files here: every file-table input starts
  // with this, and std::filesystem's walk asks several more system calls per file.
  bool others = false;
  // The names are collected before the first unlink, so the folder does not change while it is
  // being read.
  for (const std::string& name : ProcessTempDirNames())
    others |= unlinkat(dirfd(tempDirStream), name.c_str(), 0) != 0;
  // unlinkat with flags 0 refuses a directory, so anything left over goes through the slower
  // recursive removal.
  if (others) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ProcessTempDir(), ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
}

const uint8_t* Pattern(uint8_t seed) {
  static const std::vector<uint8_t> table = [] {
    // The extra 0xFF bytes let the largest seed, 255, still have PatternBytes readable bytes after
    // it.
    std::vector<uint8_t> t(PatternBytes + 0xFF);
    // The i >> 8 term shifts each 256-byte row: i = 0 gives 0, while i = 256 gives 9472 + 1, whose
    // low byte is 1.
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    return t;
  }();
  return table.data() + seed;
}

size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  // Past this line a difference is certain, so the loop below needs no bound.
  if (n == 0 || std::memcmp(a, b, n) == 0) return n;
  size_t i = 0;
  while (a[i] == b[i]) ++i;
  return i;
}

RaiseRecorder::RaiseRecorder() {
  // The counters are shared by all recorders, so constructing another one restarts the count.
  raises = 0;
  lastCode = 0;
  Registry().SetHandler(1, OnRaise1);
  Registry().SetHandler(3, OnRaise3);
}

RaiseRecorder::~RaiseRecorder() {
  Registry().SetHandler(1, nullptr);
  Registry().SetHandler(3, nullptr);
}

uint32_t RaiseRecorder::Raises() { return raises; }
int16_t RaiseRecorder::LastCode() { return lastCode; }

DecoderBench::DecoderBench(uint32_t width, uint32_t height, const uint8_t* data, size_t size)
    : width_(width == 0 ? 1 : width), height_(height), frameData_(FarNull()) {
  // The remainder plus one lies between 1 and the number of rows that fit. If 200 rows fit, a
  // height of 450 becomes 51, and 0 becomes 1.
  if (height_ == 0 || width_ * height_ > MaxPictureBytes)
    height_ = 1 + height_ % (MaxPictureBytes / width_);
  animation_ =
      FlicAnimation::Create(static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), 1, 0);
  if (animation_ == nullptr) Fail("no animation for %u x %u", width_, height_);
  FlicAnimation& a = *animation_;
  a.busy = 1;
  const uint32_t pictureBytes = width_ * height_;
  FarCopyFromNear(a.frameBuffer, Pattern(7), static_cast<uint16_t>(pictureBytes));
  std::memcpy(a.palette, Pattern(5), PaletteBytes);
  if (size != 0) {
    frameData_ = platform::FarAlloc(static_cast<uint32_t>(size));
    if (FarIsNull(frameData_)) Fail("no block for %zu bytes", size);
    FarCopyFromNear(frameData_, data, static_cast<uint16_t>(size));
  }
  a.frameData = frameData_;
  a.frameDataLength = static_cast<uint32_t>(size);
  a.readCursor = 0;
  a.overrun = false;
}

DecoderBench::~DecoderBench() {
  // The bench owns the data block, so the animation lets go of it before it is freed and Destroy
  // never sees a stale pointer.
  animation_->frameData = FarNull();
  platform::FarFree(frameData_);
  FlicAnimation::Destroy(animation_);
}

std::vector<uint8_t> DecoderBench::Picture() const {
  std::vector<uint8_t> picture(animation_->PictureBytes());
  FarCopyToNear(picture.data(), animation_->frameBuffer, static_cast<uint16_t>(picture.size()));
  return picture;
}

std::vector<uint8_t> DecoderBench::Palette() const {
  return std::vector<uint8_t>(animation_->palette, animation_->palette + PaletteBytes);
}

// This also unhooks a RaiseRecorder that is still alive, which then counts nothing more.
void RestoreHostDefaults() {
  fault::Reset();
  platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
  Registry().SetHandler(1, nullptr);
  Registry().SetHandler(3, nullptr);
}

}  // namespace fuzz
