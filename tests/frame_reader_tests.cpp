// The frame reader over files on disk: frames in sequence, prefix chunks, the chunk
// table, the frame counter and the flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flic/read_frame.h"
#include "flic/speed.h"
#include "platform/hosted/xms_host.h"
#include "tests/flic_builder.h"

namespace {

using FrameReaderTest = FlicFileTest;

const std::vector<uint8_t> Pixels8 = {1, 2, 3, 4, 5, 6, 7, 8};

TEST_F(FrameReaderTest, FrameCountZeroSeeksToTheFramesAndReadsNothing) {
  FlicAnimation& a = Open(SmallFile().Frame({MarkerChunk(1)}), 4, 2, 0);
  EXPECT_EQ(a.NextFrame(), 0);
  EXPECT_EQ(a.currentFrame, 1);
  EXPECT_EQ(a.busy, 0);
  EXPECT_EQ(Position(), 128);
  EXPECT_EQ(a.NextFrame(), 0);
  EXPECT_EQ(Marker(), 0);
}

TEST_F(FrameReaderTest, DeliversFramesInOrderUntilFrameCount) {
  // A ring frame after the last one (here one that could not even be read) is never read.
  FlicBuilder file = SmallFile(2);
  file.Frame({MarkerChunk(1)}).Frame({MarkerChunk(2)}).FrameRaw(0x7FFFFFFF, TestFrameType, 1, {});
  FlicAnimation& a = Open(file, 4, 2, 2);
  for (uint8_t frame = 1; frame <= 2; ++frame) {
    EXPECT_EQ(a.NextFrame(), 1);
    EXPECT_EQ(Marker(), frame);
    EXPECT_EQ(a.currentFrame, frame + 1);
    EXPECT_EQ(a.busy, 0);
    EXPECT_EQ(a.paletteChanged, 1);
    EXPECT_TRUE(FarIsNull(a.frameData));
  }
  const int32_t afterLast = Position();
  EXPECT_EQ(a.NextFrame(), 0);
  EXPECT_EQ(a.NextFrame(), 0);
  EXPECT_EQ(a.busy, 0);
  EXPECT_EQ(a.currentFrame, 3);
  EXPECT_EQ(Position(), afterLast);
}

TEST_F(FrameReaderTest, FewerFramesThanFrameCountEndWithBusySet) {
  FlicAnimation& a = Open(SmallFile(3).Frame({MarkerChunk(1)}).Frame({MarkerChunk(2)}), 4, 2, 3);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.NextFrame(), 0);
  EXPECT_EQ(a.busy, 1);
  EXPECT_EQ(a.currentFrame, 3);
  EXPECT_EQ(Marker(), 2);
}

TEST_F(FrameReaderTest, PrefixChunksAreSkippedAndNotCounted) {
  // The prefix bodies hold what would be a frame if they were read as one.
  const Bytes fakeFrame =
      Bytes().U32(16 + 12).U16(TestFrameType).U16(1).Fill(8, 0).Append(MarkerChunk(9).Encode());
  FlicBuilder file = SmallFile(2);
  file.Prefix(16)
      .Prefix(16 + static_cast<uint32_t>(fakeFrame.size()), fakeFrame)
      .Prefix(100)
      .Frame({MarkerChunk(1)})
      .Prefix(16 + static_cast<uint32_t>(fakeFrame.size()), fakeFrame)
      .Frame({MarkerChunk(2)});
  FlicAnimation& a = Open(file, 4, 2, 2);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 2);
  EXPECT_EQ(a.currentFrame, 3);
  EXPECT_EQ(a.NextFrame(), 0);
  EXPECT_EQ(a.busy, 0);
}

TEST_F(FrameReaderTest, AnyOtherHeaderTypeIsAFrame) {
  FlicAnimation& a =
      Open(SmallFile(2).Frame({MarkerChunk(1)}, 0x1234).Frame({MarkerChunk(2)}, 0xF101), 4, 2, 2);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 2);
}

TEST_F(FrameReaderTest, FramesWithoutDataCount) {
  FlicBuilder file = SmallFile(3);
  file.FrameRaw(16, TestFrameType, 0, {}).FrameRaw(0, TestFrameType, 0, {}).Frame({MarkerChunk(3)});
  FlicAnimation& a = Open(file, 4, 2, 3);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 0);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 3);
  EXPECT_EQ(a.currentFrame, 4);
}

TEST_F(FrameReaderTest, CopyAndStampChunksFillThePicture) {
  for (uint16_t type : {16, 18}) {
    FlicAnimation& a = Open(SmallFile().Frame({Chunk{type, Bytes().Append(Pixels8), {}}}), 4, 2, 1);
    EXPECT_EQ(a.NextFrame(), 1) << type;
    EXPECT_EQ(Picture(), Pixels8) << type;
    EXPECT_EQ(a.pictureReady, 1) << type;
    Close();
  }
}

// Chunks of the types the table does not decode are passed over by their size; their
// payload (here a valid palette and picture) changes nothing.
TEST_F(FrameReaderTest, UndecodedChunkTypesAreSkippedBySize) {
  const Bytes lookalike = PalettePayload({{0, 1, Bytes{9, 9, 9}}}).Append(Bytes().Fill(16, 0x33));
  for (uint16_t type : {0, 1, 2, 3, 5, 6, 8, 9, 10, 14, 17, 19, 31, 0xF1FA, 0xFFFF}) {
    FlicAnimation& a =
        Open(SmallFile().Frame({Chunk{type, lookalike, {}}, MarkerChunk(1)}), 4, 2, 1);
    EXPECT_EQ(a.NextFrame(), 1) << type;
    EXPECT_EQ(Marker(), 1) << type;
    EXPECT_EQ(a.palette[3], 0) << type;
    EXPECT_EQ(a.pictureReady, 0) << type;
    EXPECT_EQ(Picture(), std::vector<uint8_t>(8, 0)) << type;
    Close();
  }
}

// A decoded chunk's size does not say where the next chunk starts: its decoder does.
TEST_F(FrameReaderTest, NextChunkStartsWhereTheDecoderStopped) {
  Chunk palette = MarkerChunk(5);
  palette.size = 6 + static_cast<uint32_t>(palette.payload.size()) + 50;
  FlicAnimation& a =
      Open(SmallFile().Frame({palette, Chunk{16, Bytes().Append(Pixels8), {}}}), 4, 2, 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 5);
  EXPECT_EQ(Picture(), Pixels8);
}

TEST_F(FrameReaderTest, PictureReadyIsNeverCleared) {
  const Chunk black{13, {}, {}};
  FlicBuilder file = SmallFile(3);
  file.Frame({Chunk{16, Bytes().Fill(8, 7), {}}, black})
      .Frame({black})
      .Frame({Chunk{16, Bytes().Append(Pixels8), {}}});
  FlicAnimation& a = Open(file, 4, 2, 3);
  a.pictureReady = 0;
  // The first frame: copy then black, in that order.
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.pictureReady, 1);
  EXPECT_EQ(Picture(), std::vector<uint8_t>(8, 0));
  // The flag is never cleared; frames keep the picture that the last one left.
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.pictureReady, 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Picture(), Pixels8);
}

TEST_F(FrameReaderTest, BlackFrameLeavesPictureReadyClear) {
  FlicAnimation& a = Open(SmallFile().Frame({Chunk{13, {}, {}}, MarkerChunk(1)}), 4, 2, 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.pictureReady, 0);
  EXPECT_EQ(a.paletteChanged, 1);
}

TEST_F(FrameReaderTest, DeltasBuildOnThePreviousFrame) {
  FlicBuilder file = SmallFile(2);
  file.Frame({Chunk{15, Bytes{1, 4, 1, 1, 4, 2}, {}}})
      .Frame({Chunk{12, Bytes().U16(1).U16(1).U8(1).U8(1).U8(0xFE).U8(9), {}},
              Chunk{7, Bytes().U16(1).U16(1).U8(2).U8(1).U8(3).U8(4), {}}});
  FlicAnimation& a = Open(file, 4, 2, 2);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Picture(), (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Picture(), (std::vector<uint8_t>{1, 1, 3, 4, 2, 9, 9, 2}));
}

// What the walk tells its observer, one line a call.
struct WalkLog {
  std::vector<std::string> lines;
  void Start(int32_t position) { lines.push_back("start " + std::to_string(position)); }
  void Prefix(const FrameHeader& h, int32_t position) {
    lines.push_back("prefix " + std::to_string(h.size) + ", seek " + std::to_string(position));
  }
  void Frame(const FrameHeader& h) {
    lines.push_back("frame " + std::to_string(h.size) + ", " + std::to_string(h.chunks));
  }
  void Missing() { lines.push_back("missing"); }
  void Refused(FrameRefusal why, const FrameHeader& h) {
    lines.push_back("refused " + std::to_string(static_cast<int>(why)) + ", " +
                    std::to_string(h.size));
  }
  void Chunk(uint32_t start, const ChunkHeader* h, uint32_t end, bool overrun) {
    lines.push_back("chunk " + (h != nullptr ? std::to_string(h->type) : std::string("-")) + " " +
                    std::to_string(start) + "-" + std::to_string(end) +
                    (overrun ? " overrun" : ""));
  }
  void Done(uint32_t cursor, bool overrun) {
    lines.push_back("done " + std::to_string(cursor) + (overrun ? " overrun" : ""));
  }
};

// The walk's observer is told each step NextFrame takes, with the file table's answers:
// a prefix skipped, a frame, its chunks and where their decoders stopped, and why it
// stops. A prefix whose skip runs past the end is refused by a table holding the file in
// extended memory, and the reader reads on right after its header; from disk the seek is
// taken, and no header follows.
TEST_F(FrameReaderTest, TheWalkTellsItsObserverEachStep) {
  const Bytes tooLarge =
      Bytes().U32(16 + MaxFrameDataBytes + 1).U16(TestFrameType).U16(0).Fill(8, 0);
  FlicBuilder file = SmallFile(3);
  file.Prefix(20)
      .Frame({MarkerChunk(1), Chunk{31, Bytes{1, 2, 3, 4}, std::nullopt}}, TestFrameType,
             std::nullopt, 3)
      .Prefix(100000, tooLarge);
  const std::vector<std::string> common = {
      "start 128",      "prefix 20, seek 148",   "frame 39, 3",    "chunk 11 0-13",
      "chunk 31 13-23", "chunk - 23-23 overrun", "done 23 overrun"};
  for (bool xms : {true, false}) {
    SCOPED_TRACE(xms ? "extended memory" : "disk");
    platform::HostXmsConfigure(xms, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
    Files().xmsPresent = 0;
    Files().DetectXms();
    FlicAnimation& a = Open(file, 4, 2, 3);
    WalkLog log;
    EXPECT_EQ(a.ReadFrame(log), 1);
    EXPECT_EQ(a.ReadFrame(log), 0);
    std::vector<std::string> expected = common;
    if (xms) {
      expected.insert(expected.end(),
                      {"prefix 100000, seek -1", "frame 65551, 0", "refused 1, 65551"});
    } else {
      expected.insert(expected.end(), {"prefix 100000, seek 100187", "missing"});
    }
    EXPECT_EQ(log.lines, expected);
    Close();
  }
  Files().xmsPresent = 0;  // as the other tests of the program's table expect it
  platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
}

TEST(HeaderSpeed, ConvertsToMilliseconds) {
  EXPECT_EQ(FliSpeedToMs(5), 71);
  EXPECT_EQ(FliSpeedToMs(4588), 6);          // 65,542 ms keeps its low 16 bits
  EXPECT_EQ(FliSpeedToMs(50000000), 55661);  // x 100 wraps at 2^32 before the division
  EXPECT_EQ(FlcSpeedMs(70000), 4464);
  EXPECT_EQ(FlcSpeedMs(66), 66);
  FlicHeader fli{};
  fli.magic = FliMagic;
  fli.speed = 5;
  EXPECT_EQ(HeaderSpeedMs(fli), 71);
  FlicHeader flc = fli;
  flc.magic = FlcMagic;
  EXPECT_EQ(HeaderSpeedMs(flc), 5);
}

}  // namespace
