#include "tests/fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "errors/error_registry.h"
#include "platform/hosted/fault_injection.h"
#include "platform/hosted/xms_host.h"
#include "player/program.h"

namespace fuzz {
namespace {

uint32_t raises;
int16_t lastCode;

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

void RemoveTempDir() {
  std::error_code ignored;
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
    if (tempDir == nullptr) std::atexit(RemoveTempDir);
    delete tempDir;
    tempDir = new std::string(pattern);
    tempDirOwner = getpid();
  }
  return *tempDir;
}

void ClearProcessTempDir() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(ProcessTempDir(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

RaiseRecorder::RaiseRecorder() {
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

void RestoreHostDefaults() {
  fault::Reset();
  platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
  Registry().SetHandler(1, nullptr);
  Registry().SetHandler(3, nullptr);
}

}  // namespace fuzz
