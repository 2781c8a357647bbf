// Hostile input: the fuzz targets' seed corpora and every input a fuzzer found a fault
// with, replayed through the targets (tests/fuzz/), and the inputs that could make the
// reader or the player go on for ever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/hosted/xms_host.h"
#include "player/player.h"
#include "tests/flic_builder.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/test_support.h"

namespace {

// --- Replays ---------------------------------------------------------------------------

struct Target {
  const char* name;  // the folder of its inputs under tests/fuzz/corpus and tests/fuzz/regression
  int (*run)(const uint8_t*, size_t);
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class FuzzReplayTest : public ::testing::TestWithParam<Target> {};

std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// A fault stops the process, as it stops the fuzzer: the line before it names the input.
TEST_P(FuzzReplayTest, CorpusAndRegressionInputsRunClean) {
  EnsureProgramStarted();
  const std::filesystem::path fuzzDir = std::filesystem::path(SOURCE_DIR) / "tests" / "fuzz";
  const std::vector<std::filesystem::path> corpus = InputsIn(fuzzDir / "corpus" / GetParam().name);
  EXPECT_FALSE(corpus.empty());
  std::vector<std::filesystem::path> inputs = corpus;
  for (const auto& p : InputsIn(fuzzDir / "regression" / GetParam().name)) inputs.push_back(p);
  for (const auto& path : inputs) {
    std::fprintf(stderr, "replaying %s\n", path.string().c_str());
    const std::vector<uint8_t> bytes = ReadBytes(path.string());
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest,
                         ::testing::Values(Target{"whole_file", fuzz::WholeFile},
                                           Target{"chunk", fuzz::Chunk},
                                           Target{"file_table", fuzz::FileTableOps},
                                           Target{"decoder_ways", fuzz::DecoderWays}),
                         [](const ::testing::TestParamInfo<Target>& i) {
                           return std::string(i.param.name);
                         });

// --- Inputs that could go on for ever --------------------------------------------------
//
// Each bound follows from the data: every NextFrame that delivers a frame consumes at
// least 16 bytes of the file, every chunk at least its 6-byte header of the frame's data,
// and the player loop needs one frame per showing. A test that would run for ever is
// stopped by the alarm instead.

class HangSafetyTest : public FlicFileTest {
 protected:
  void SetUp() override {
    FlicFileTest::SetUp();
    alarm(120);
  }
  void TearDown() override {
    alarm(0);
    FlicFileTest::TearDown();
    Files().xmsPresent = 0;  // as the other tests of the program's table expect it
    platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
  }
  // The table is fresh for each case: with or without the driver, a read-only file is
  // held in XMS or read from disk, whose seeks and reads near the end differ.
  void UseDriver(bool present) {
    platform::HostXmsConfigure(present, platform::HostXmsDefaultKb,
                               platform::HostXmsDefaultHandles);
    Files().xmsPresent = 0;
    Files().DetectXms();
  }
  // NextFrame until it gives 0: the number of frames it delivered.
  uint32_t FramesDelivered(FlicAnimation& a, uint32_t most) {
    uint32_t n = 0;
    while (a.NextFrame() == 1 && n <= most) ++n;
    return n;
  }
};

TEST_F(HangSafetyTest, FramesWithoutDataEndWithTheFile) {
  for (bool xms : {false, true}) {
    for (uint32_t size : {0u, 15u, 16u}) {
      SCOPED_TRACE(testing::Message() << "xms " << xms << ", frame size " << size);
      UseDriver(xms);
      FlicBuilder file = SmallFile(65535);
      for (int i = 0; i < 3000; ++i) file.FrameRaw(size, TestFrameType, i % 2 ? 65535 : 0, {});
      FlicAnimation& a = Open(file, 4, 2, 65535);
      EXPECT_EQ(FramesDelivered(a, 3000), 3000u);
      EXPECT_EQ(a.NextFrame(), 0);
      Close();
    }
  }
}

TEST_F(HangSafetyTest, PrefixChunksAndHugeSkipsEndWithTheFile) {
  struct Case {
    const char* name;
    std::vector<uint32_t> prefixes;  // sizes of prefix chunks in a row, each with no body
  };
  const Case cases[] = {
      {"many of sixteen bytes", std::vector<uint32_t>(3000, 16)},
      {"largest forward skips", std::vector<uint32_t>(300, 0x7FFFFFFFu + 16)},
      {"skips past the end", std::vector<uint32_t>(300, 1000000)},
  };
  for (bool xms : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "xms " << xms << ", " << c.name);
      UseDriver(xms);
      FlicBuilder file = SmallFile(65535);
      for (uint32_t size : c.prefixes) file.Prefix(size, Bytes());
      FlicAnimation& a = Open(file, 4, 2, 65535);
      // Where a seek is refused (XMS) the reader goes on at the next 16 bytes: at most one
      // frame per prefix header, then the end of the file.
      EXPECT_LE(FramesDelivered(a, 3000), c.prefixes.size());
      EXPECT_EQ(a.NextFrame(), 0);
      Close();
    }
  }
}

TEST_F(HangSafetyTest, ChunksEndWithTheFramesData) {
  // 10,920 chunks of 6 bytes that skip nothing, named 65,535 times; then a chunk whose size
  // below 6 would skip backwards if it were taken as a signed count.
  Bytes data;
  for (int i = 0; i < 10920; ++i) data.U32(6).U16(31);
  FlicBuilder file = SmallFile(2);
  file.FrameRaw(static_cast<uint32_t>(16 + data.size()), TestFrameType, 65535, data);
  file.Frame({Chunk{31, Bytes(), 2u}, MarkerChunk(5)}, TestFrameType, std::nullopt, 65535);
  FlicAnimation& a = Open(file, 4, 2, 2);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.NextFrame(), 0);
}

// An animation of 65,535 frames is read once: the frame after the last one is not taken
// for the first again, although the 16-bit frame counter cannot count past it.
TEST_F(HangSafetyTest, TheLastOfSixtyFiveThousandFramesEndsTheAnimation) {
  for (bool xms : {false, true}) {
    SCOPED_TRACE(testing::Message() << "xms " << xms);
    UseDriver(xms);
    FlicBuilder file = SmallFile(65535);
    for (uint32_t i = 0; i < 65536; ++i) file.FrameRaw(16, TestFrameType, 0, {});
    FlicAnimation& a = Open(file, 4, 2, 65535);
    EXPECT_EQ(FramesDelivered(a, 70000), 65535u);
    EXPECT_EQ(a.NextFrame(), 0);
    Close();
  }
}

// PlayAnimation itself, through the whole-file target (its scripted clock stops a run in
// which no frame falls due for two minutes). The file has the expected length: its
// header and frames, then zeros, which read as frames of no data and no chunks.
std::vector<uint8_t> FullLengthFile(const FlicBuilder& f, uint8_t control) {
  std::vector<uint8_t> bytes = f.bytes();
  bytes.resize(ExpectedAnimationLength, 0);
  bytes[0] = control;
  return bytes;
}

TEST_F(HangSafetyTest, PlayerEndsWhenNoFrameHasAPicture) {
  const Chunk palette{11, PalettePayload({{0, 1, Bytes{1, 2, 3}}}), std::nullopt};
  const Chunk black{13, Bytes(), std::nullopt};
  for (uint8_t control : {0x04, 0x05}) {  // PlayAnimation with and without the driver
    FlicBuilder onlyZeros(0xAF12, 320, 200, 65535, 0);
    FlicBuilder noPicture(0xAF12, 320, 200, 65535, 0);
    for (int i = 0; i < 100; ++i) noPicture.Frame({palette, black});
    for (const FlicBuilder* f : {&onlyZeros, &noPicture}) {
      const std::vector<uint8_t> input = FullLengthFile(*f, control);
      EXPECT_EQ(fuzz::WholeFile(input.data(), input.size()), 0);
    }
  }
}

TEST_F(HangSafetyTest, PlayerEndsAfterTheLastFrameOfAnyLengthOrSpeed) {
  const Chunk picture{16, Bytes().Fill(64000, 9), std::nullopt};
  // 0 ms: every reading; 65,535 ms: longer than the minute the clock's reading covers.
  for (uint16_t speed : {0, 29010, 30000, 59999, 65535}) {
    SCOPED_TRACE(speed);
    FlicBuilder f(0xAF12, 320, 200, speed == 0 ? 65535 : 3, speed);
    f.Frame({picture});
    std::vector<uint8_t> input = FullLengthFile(f, 0x04);
    // Byte 1 sets the clock at the start: the showings fall on different seconds.
    for (int start = 0; start < 256; start += speed == 0 ? 256 : 23) {
      input[1] = static_cast<uint8_t>(start);
      EXPECT_EQ(fuzz::WholeFile(input.data(), input.size()), 0);
    }
  }
}

}  // namespace
