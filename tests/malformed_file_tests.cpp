// Files that break the format end cleanly: nothing outside the frame's data is read,
// nothing outside the picture is written (the host's far pointers would stop the test),
// and no call hangs.
#include <gtest/gtest.h>

#include "tests/flic_builder.h"

namespace {

using MalformedFileTest = FlicFileTest;

TEST_F(MalformedFileTest, TruncatedFrameFailsWithBusySet) {
  struct Case {
    const char* name;
    Bytes tail;  // what follows the header of the file
  };
  const Case cases[] = {
      {"FrameDataCut", Bytes().U32(116).U16(TestFrameType).U16(1).Fill(8, 0).Fill(50, 0)},
      {"FrameHeaderCut", Bytes().U32(16).U16(TestFrameType).U16(0).Fill(2, 0)},
      {"PrefixFollowedByNothing", Bytes().U32(16).U16(0xF100).U16(0).Fill(8, 0)},
      {"PrefixSkipsPastTheEnd", Bytes().U32(1000).U16(0xF100).U16(0).Fill(8, 0).Fill(20, 0)},
  };
  for (const Case& c : cases) {
    FlicAnimation& a = Open(SmallFile(2).Frame({MarkerChunk(1)}).Raw(c.tail), 4, 2, 2);
    EXPECT_EQ(a.NextFrame(), 1) << c.name;
    EXPECT_EQ(a.NextFrame(), 0) << c.name;
    EXPECT_EQ(a.busy, 1) << c.name;
    EXPECT_EQ(a.currentFrame, 2) << c.name;
    EXPECT_TRUE(FarIsNull(a.frameData)) << c.name;
    Close();
  }
}

// A prefix chunk that would move the reader backwards (below its own header's size, or a
// skip that is negative as a signed offset) ends the frames instead of going round.
TEST_F(MalformedFileTest, PrefixChunkThatGoesBackwardsEndsTheFrames) {
  for (uint32_t size : {0u, 1u, 15u, 0x80000010u, 0xFFFFFFFFu}) {
    FlicAnimation& a =
        Open(SmallFile(2).Frame({MarkerChunk(1)}).Prefix(size, Bytes().Fill(64, 0)), 4, 2, 2);
    EXPECT_EQ(a.NextFrame(), 1) << size;
    EXPECT_EQ(a.NextFrame(), 0) << size;
    EXPECT_EQ(a.busy, 1) << size;
    Close();
  }
}

TEST_F(MalformedFileTest, FrameDataOf65535BytesOrMoreIsNotRead) {
  for (uint32_t length : {65535u, 65536u, 0xFFFFFFEFu}) {
    FlicBuilder file = SmallFile(1);
    file.FrameRaw(16 + length, TestFrameType, 1,
                  MarkerChunk(1).Encode().Fill(65535 - MarkerChunk(1).Encode().size(), 0));
    FlicAnimation& a = Open(file, 4, 2, 1);
    EXPECT_EQ(a.NextFrame(), 0) << length;
    EXPECT_EQ(a.busy, 1) << length;
    EXPECT_EQ(Position(), 128 + 16) << length;
    EXPECT_EQ(Marker(), 0) << length;
    Close();
  }
  // One byte less is read and decoded.
  FlicBuilder file = SmallFile(1);
  file.FrameRaw(16 + 65534, TestFrameType, 1,
                MarkerChunk(1).Encode().Fill(65534 - MarkerChunk(1).Encode().size(), 0));
  FlicAnimation& a = Open(file, 4, 2, 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 1);
}

// Chunks that run past the frame's data stop the frame's decoding, but the frame counts
// and the next frame is found by the frame's own size.
TEST_F(MalformedFileTest, ChunksPastTheFramesDataEndTheFrame) {
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    uint16_t chunkCount;  // the frame header's count
    uint8_t marker;       // entry 0 after the frame: 9 when the marker chunk was decoded
  };
  const Case cases[] = {
      {"ChunkSize0Skipped", {Chunk{31, Bytes().Fill(8, 0), 0u}, MarkerChunk(9)}, 2, 0},
      {"ChunkSize5Skipped", {Chunk{31, Bytes().Fill(8, 0), 5u}, MarkerChunk(9)}, 2, 0},
      {"ChunkSize5Copy", {Chunk{16, Bytes().Fill(8, 3), 5u}, MarkerChunk(9)}, 2, 0},
      {"ChunkSizeHuge", {Chunk{3, Bytes(), 0x7FFFFFFFu}, MarkerChunk(9)}, 2, 0},
      {"MoreChunksThanData", {MarkerChunk(9)}, 65535, 9},
      {"PayloadCut", {Chunk{15, Bytes{1, 4}, {}}}, 1, 0},
      {"HeaderCut", {MarkerChunk(9), Chunk{0, Bytes(), {}}}, 3, 9},
  };
  for (const Case& c : cases) {
    FlicBuilder file = SmallFile(2);
    file.Frame(c.chunks, TestFrameType, std::nullopt, c.chunkCount).Frame({MarkerChunk(2)});
    FlicAnimation& a = Open(file, 4, 2, 2);
    EXPECT_EQ(a.NextFrame(), 1) << c.name;
    EXPECT_EQ(a.busy, 0) << c.name;
    EXPECT_EQ(Marker(), c.marker) << c.name;
    EXPECT_EQ(a.NextFrame(), 1) << c.name;
    EXPECT_EQ(Marker(), 2) << c.name;
    Close();
  }
}

TEST_F(MalformedFileTest, ManyChunksWithoutData) {
  FlicBuilder file = SmallFile(3);
  file.FrameRaw(16, TestFrameType, 65535, {}).FrameRaw(0, TestFrameType, 65535, {});
  file.Frame({MarkerChunk(3)});
  FlicAnimation& a = Open(file, 4, 2, 3);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(Marker(), 3);
}

// Pictures that run past the frame buffer are clipped there; the chunk and the chunks
// after it still decode.
TEST_F(MalformedFileTest, PacketsBeyondThePictureAreClipped) {
  struct Case {
    const char* name;
    Chunk chunk;
    std::vector<uint8_t> picture;
  };
  const Case cases[] = {
      // Line delta on the last row writing one pixel past its right edge.
      {"LineDeltaPastTheLastRow",
       Chunk{12, Bytes().U16(1).U16(1).U8(1).U8(0).U8(5).Append(Bytes{1, 2, 3, 4, 5}), {}},
       {0, 0, 0, 0, 1, 2, 3, 4}},
      {"FirstLineFarBelow",
       Chunk{12, Bytes().U16(60000).U16(2).U8(1).U8(0).U8(0x80).U8(7).U8(0), {}},
       std::vector<uint8_t>(8, 0)},
      {"HugeRowSkip",
       Chunk{
           7,
           Bytes().U16(2).U16(0xC000).U16(0xC000).U16(1).U8(0).U8(0x81).U16(0x0707).U16(0xFFFF).U16(
               0),
           {}},
       std::vector<uint8_t>(8, 0)},
      {"ByteRunPastTheEnd", Chunk{15, Bytes{1, 0x7F, 6, 1, 0x7F, 7}, {}}, {6, 6, 6, 6, 7, 7, 7, 7}},
      {"CopyAboveThePicture", Chunk{16, Bytes().Fill(10, 5).Append(Bytes{1, 2}), {}},
       std::vector<uint8_t>(8, 5)},
  };
  for (const Case& c : cases) {
    FlicAnimation& a = Open(SmallFile().Frame({c.chunk, MarkerChunk(4)}), 4, 2, 1);
    EXPECT_EQ(a.NextFrame(), 1) << c.name;
    EXPECT_EQ(Picture(), c.picture) << c.name;
    EXPECT_EQ(Marker(), 4) << c.name;
    Close();
  }
}

TEST_F(MalformedFileTest, PaletteColoursPastEntry255AreDropped) {
  Chunk palette{11, PalettePayload({{254, 4, Bytes().Fill(12, 0x21)}}), {}};
  FlicAnimation& a = Open(SmallFile().Frame({palette, MarkerChunk(4)}), 4, 2, 1);
  const FarPtr frameBuffer = a.frameBuffer;
  EXPECT_EQ(a.NextFrame(), 1);
  EXPECT_EQ(a.palette[254 * 3], 0x21);
  EXPECT_EQ(a.palette[767], 0x21);
  EXPECT_EQ(Marker(), 4);
  EXPECT_EQ(a.frameBuffer.base, frameBuffer.base);
  EXPECT_EQ(a.fileSlot, slot_);
}

}  // namespace
