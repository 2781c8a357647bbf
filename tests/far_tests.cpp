// The host far heap, its checked far accesses and its pretend real-mode segments.
#include <gtest/gtest.h>
#include <stdint.h>

#include "platform/far.h"
#include "platform/hosted/host_memory.h"

namespace {

TEST(FarHeap, AllocLimits) {
  struct Case {
    uint32_t size;
    bool gives;
  };
  const Case cases[] = {{0, false}, {1, true}, {4000, true}, {65536, true}, {65537, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    FarPtr p = platform::FarAlloc(c.size);
    EXPECT_EQ(!FarIsNull(p), c.gives);
    if (FarIsNull(p)) continue;
    EXPECT_EQ(p.size, c.size);
    EXPECT_EQ(p.off, 0);
    // Both ends of the block are usable.
    FarSet8(p, 0x5A);
    FarPtr last = FarAdd(p, static_cast<uint16_t>(c.size - 1));
    FarSet8(last, 0xA5);
    EXPECT_EQ(FarGet8(p), c.size == 1 ? 0xA5 : 0x5A);
    EXPECT_EQ(FarGet8(last), 0xA5);
    platform::FarFree(p);
  }
  platform::FarFree(FarNull());
  void* n = platform::NearAlloc(64);
  EXPECT_NE(n, nullptr);
  platform::NearFree(n);
  platform::NearFree(nullptr);
}

TEST(FarDeathTest, AccessOutsideTheBlockStopsTheProgram) {
  uint8_t small[8] = {};
  uint8_t block[16] = {};
  FarPtr p = FarFromNear(block, sizeof block);
  FarPtr s = FarFromNear(small, sizeof small);
  FarPtr end = FarAdd(p, 16);  // one past the end is a valid pointer, not a valid byte

  EXPECT_DEATH(FarGet8(end), "far fault: FarGet8: .*size 16, offset 16, 1 bytes");
  EXPECT_DEATH(FarGet8(FarNull()), "far fault: FarGet8");
  EXPECT_DEATH(FarGet16(FarAdd(p, 15)), "far fault: FarGet16");
  EXPECT_DEATH(FarAdd(p, 17), "far fault: FarAdd: .*offset 0, 17 bytes");
  EXPECT_DEATH(FarAdd(end, 1), "far fault: FarAdd");
  EXPECT_DEATH(FarCopy(p, s, 9), "far fault: FarCopy from");
  EXPECT_DEATH(FarCopy(FarAdd(p, 8), s, 9), "far fault: FarCopy to");
  EXPECT_DEATH(FarFill(FarAdd(p, 1), 0, 16), "far fault: FarFill");
  EXPECT_DEATH(FarFillWord(FarAdd(p, 1), 0, 8), "far fault: FarFillWord");
  // In bounds right up to the end: no fault.
  FarCopy(FarAdd(p, 8), s, 8);
  FarFill(FarAdd(p, 1), 0, 15);
}

TEST(FarDeathTest, OffsetStaysInsideTheSixtyFourKilobyteWindow) {
  FarPtr p = platform::FarAlloc(65536);
  ASSERT_FALSE(FarIsNull(p));
  FarPtr top = FarAdd(p, 0xFFFF);
  EXPECT_EQ(top.off, 0xFFFF);
  // The block has a 65,537th offset, but a 16-bit offset cannot reach it.
  EXPECT_DEATH(FarAdd(top, 1), "far fault: FarAdd");
  platform::FarFree(p);
}

// A window offered only where it lies in the block; its block is the window itself.
TEST(FarDeathTest, TryWindowOffersOnlyWindowsInsideTheBlock) {
  uint8_t block[32] = {};
  const FarPtr p = FarAdd(FarFromNear(block, sizeof block), 4);  // 28 bytes from here
  struct Case {
    uint32_t at, n;
    bool offered;
  };
  const Case cases[] = {{0, 28, true},           {27, 1, true},          {28, 0, true},
                        {28, 1, false},          {0, 29, false},         {20, 9, false},
                        {0xFFFFFFFFu, 2, false}, {1, 0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << ", " << c.n << " bytes");
    FarPtr w = FarNull();
    EXPECT_EQ(FarTryWindow(p, c.at, c.n, w), c.offered);
    if (c.offered) {
      EXPECT_EQ(w.base, block + 4 + c.at);
      EXPECT_EQ(w.size, c.n);
      EXPECT_EQ(w.off, 0);
    } else {
      EXPECT_TRUE(FarIsNull(w)) << "left as it was";
    }
  }
  FarPtr none = FarNull();
  EXPECT_FALSE(FarTryWindow(FarNull(), 0, 1, none));
  FarPtr w = FarNull();
  ASSERT_TRUE(FarTryWindow(p, 8, 4, w));
  FarSet8(FarAdd(w, 3), 0x5A);
  EXPECT_EQ(block[15], 0x5A);
  EXPECT_DEATH(FarGet8(FarAdd(w, 4)), "far fault: FarGet8: .*size 4, offset 4");
}

TEST(FarReal, RoundTripAndBounds) {
  FarPtr p = platform::FarAlloc(100);
  FarPtr q = platform::FarAlloc(100);
  ASSERT_FALSE(FarIsNull(p));
  ASSERT_FALSE(FarIsNull(q));

  const uint32_t real = FarToReal(FarAdd(p, 10));
  EXPECT_EQ(real & 0xFFFF, 10u);
  EXPECT_NE(real >> 16, 0u);
  EXPECT_EQ(FarToReal(p), real & 0xFFFF0000u) << "one block, one segment";
  EXPECT_NE(FarToReal(q) >> 16, real >> 16);

  struct Case {
    uint32_t real;
    uint32_t length;
    uint8_t* expect;  // null: refused
  };
  const Case cases[] = {
      {real, 90, p.base + 10},              // up to the last byte
      {real, 0, p.base + 10},               //
      {real, 91, nullptr},                  // one byte past the end
      {real + 90, 0, p.base + 100},         // the end itself, empty
      {real + 91, 0, nullptr},              // beyond the end
      {real + 0xFFF0, 1, nullptr},          // offset far outside the block
      {real & 0xFFFF0000u, 100, p.base},    // the whole block
      {0x00000000u, 0, nullptr},            // segment 0 is never given out
      {FarToReal(q) + 99, 1, q.base + 99},  //
      {FarToReal(q) + 99, 0xFFFFFFFFu, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.real << " length " << c.length);
    uint8_t* out = nullptr;
    EXPECT_EQ(platform::HostRealToNative(c.real, c.length, &out), c.expect != nullptr);
    EXPECT_EQ(out, c.expect);
  }
  EXPECT_EQ(FarToReal(FarNull()), 0u);

  // A freed block's segment no longer resolves.
  platform::FarFree(p);
  uint8_t* out = nullptr;
  EXPECT_FALSE(platform::HostRealToNative(real, 1, &out));
  platform::FarFree(q);
}

TEST(FarReal, SizeFollowsTheBlockAtTheSameBase) {
  uint8_t buffer[64];
  const uint32_t small = FarToReal(FarFromNear(buffer, 8));
  uint8_t* out = nullptr;
  EXPECT_FALSE(platform::HostRealToNative(small, 32, &out));
  const uint32_t large = FarToReal(FarFromNear(buffer, 32));
  EXPECT_EQ(large, small);
  EXPECT_TRUE(platform::HostRealToNative(large, 32, &out));
  EXPECT_EQ(out, buffer);
  FarToReal(FarFromNear(buffer, 4));
  EXPECT_FALSE(platform::HostRealToNative(large, 8, &out));
}

TEST(FarReal, SegmentsAreRecycledOldestFirst) {
  // One distinct base more than there are segment numbers.
  static uint8_t bytes[0x10000];
  const uint32_t first = FarToReal(FarFromNear(&bytes[0], 1));
  uint32_t last = 0;
  for (uint32_t i = 1; i < 0x10000; ++i) {
    last = FarToReal(FarFromNear(&bytes[i], 1));
    ASSERT_NE(last >> 16, 0u);
    if (i < 0xFFFF) {
      ASSERT_NE(last, first) << i;
    }
  }
  // The 65,535th block after the first took over the first one's number.
  EXPECT_EQ(last, first);
  uint8_t* out = nullptr;
  ASSERT_TRUE(platform::HostRealToNative(first, 1, &out));
  EXPECT_EQ(out, &bytes[0xFFFF]);
  // The first block, seen again, is registered anew under the oldest remaining number.
  const uint32_t again = FarToReal(FarFromNear(&bytes[0], 1));
  EXPECT_NE(again, first);
  EXPECT_EQ(again, FarToReal(FarFromNear(&bytes[0], 1)));
  ASSERT_TRUE(platform::HostRealToNative(again, 1, &out));
  EXPECT_EQ(out, &bytes[0]);
}

}  // namespace
