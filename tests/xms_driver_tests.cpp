// The host's XMS driver through its register interface: the functions, their error
// codes, the accounting of free memory and handles, and moves to and from conventional
// memory given as real-mode segment:offset dwords.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/far.h"
#include "platform/hosted/fault_injection.h"
#include "platform/hosted/xms_host.h"
#include "platform/xms.h"
#include "resfile/file_table.h"
#include "resfile/xms_move_block.h"
#include "tests/test_support.h"

namespace {

constexpr uint8_t Ok = 0;  // BL after a successful call

xms::Registers Call(uint8_t function, uint16_t dx = 0, uint16_t bx = 0, FarPtr dsSi = FarNull()) {
  xms::Registers r{static_cast<uint16_t>(function << 8), bx, dx, dsSi};
  xms::Call(xms::EntryPoint(), r);
  return r;
}

// AX = 1 and BL = 0 for Ok; otherwise AX = 0 and BL = code.
::testing::AssertionResult Answers(const xms::Registers& r, uint8_t code) {
  const uint8_t bl = static_cast<uint8_t>(r.bx);
  if (code == Ok ? (r.ax == 1 && bl == 0) : (r.ax == 0 && bl == code))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "AX=" << r.ax << " BL=" << unsigned{bl}
                                       << ", expected BL=" << unsigned{code};
}

xms::Registers Move(uint32_t length, uint16_t sourceHandle, uint32_t sourceOffset,
                    uint16_t destinationHandle, uint32_t destinationOffset) {
  XmsMoveBlock m{length, sourceHandle, sourceOffset, destinationHandle, destinationOffset};
  return Call(0x0B, 0, 0, FarFromNear(&m, sizeof m));
}

std::vector<uint8_t> Bytes(uint16_t handle) {
  std::vector<uint8_t> b;
  EXPECT_TRUE(platform::HostXmsBlockBytes(handle, &b)) << "handle " << handle;
  return b;
}

class XmsDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fault::Reset();
    platform::HostXmsConfigure(true, 64, 4);
  }
  void TearDown() override {
    fault::Reset();
    platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
  }

  uint16_t Allocate(uint16_t kb) {
    xms::Registers r = Call(0x09, kb);
    EXPECT_TRUE(Answers(r, Ok)) << kb << " KB";
    EXPECT_NE(r.dx, 0);
    return r.dx;
  }

  // Free KB as function 08h reports it (largest block and total agree).
  uint16_t QueryFree() {
    xms::Registers r = Call(0x08);
    EXPECT_EQ(r.ax, r.dx);
    EXPECT_EQ(static_cast<uint8_t>(r.bx), r.dx == 0 ? 0xA0 : 0);
    return r.dx;
  }
};

TEST_F(XmsDriverTest, DetectionVersionAndUnknownFunctions) {
  EXPECT_EQ(xms::InstallCheck(), 0x80);
  EXPECT_NE(xms::EntryPoint(), 0u);
  xms::Registers v = Call(0x00);
  EXPECT_EQ(v.ax, 0x0300);
  EXPECT_EQ(v.bx, 0x0001);
  EXPECT_EQ(v.dx, 0);  // no high memory area

  for (uint8_t f : {0x01, 0x03, 0x07, 0x10, 0x88, 0x8F, 0xFF}) {
    SCOPED_TRACE(unsigned{f});
    EXPECT_TRUE(Answers(Call(f), 0x80));
  }
  EXPECT_EQ(platform::HostXmsCalls(), 8u);
  EXPECT_EQ(platform::HostXmsCalls(0x00), 1u);

  platform::HostXmsConfigure(false, 0, 0);
  EXPECT_EQ(xms::InstallCheck(), 0);
  EXPECT_EQ(xms::EntryPoint(), 0u);
}

TEST_F(XmsDriverTest, AllocationAndFreeKeepTheAccounts) {
  EXPECT_EQ(QueryFree(), 64);
  const uint16_t a = Allocate(10);
  EXPECT_EQ(QueryFree(), 54);
  const uint16_t empty = Allocate(0);  // an empty block still takes a handle
  EXPECT_EQ(QueryFree(), 54);
  EXPECT_EQ(Bytes(empty).size(), 0u);
  EXPECT_TRUE(Answers(Call(0x09, 55), 0xA0));  // more than is free
  const uint16_t b = Allocate(54);
  EXPECT_EQ(QueryFree(), 0);  // AX = DX = 0, BL = A0h
  const uint16_t c = Allocate(0);
  EXPECT_TRUE(Answers(Call(0x09, 0), 0xA1));  // all four handles taken
  EXPECT_EQ(platform::HostXmsBlocksInUse(), 4u);

  const std::vector<uint16_t> handles = {a, empty, b, c};
  for (size_t i = 0; i < handles.size(); ++i)
    for (size_t j = i + 1; j < handles.size(); ++j) EXPECT_NE(handles[i], handles[j]);

  EXPECT_TRUE(Answers(Call(0x0A, a), Ok));
  EXPECT_EQ(QueryFree(), 10);
  EXPECT_EQ(platform::HostXmsFreeKb(), 10u);
  EXPECT_TRUE(Answers(Call(0x0A, a), 0xA2));  // freed twice
  EXPECT_TRUE(Answers(Call(0x0A, 0), 0xA2));  // 0 is conventional memory, never a block
  EXPECT_EQ(platform::HostXmsBlocksInUse(), 3u);

  // The handle freed is not given out again at once: the stale one stays invalid.
  const uint16_t d = Allocate(10);
  EXPECT_NE(d, a);
  EXPECT_TRUE(Answers(Call(0x0E, a), 0xA2));
  for (uint16_t h : {empty, b, c, d}) EXPECT_TRUE(Answers(Call(0x0A, h), Ok));
  EXPECT_EQ(QueryFree(), 64);
  EXPECT_EQ(platform::HostXmsBlocksInUse(), 0u);
}

// 0 stands for conventional memory in a move, and 0xFFFF is the file table's "no block":
// neither may ever be issued, however many handles the driver has and however often they
// come round. A failed allocation leaves DX = 0, as XMS 3.0 drivers do.
TEST_F(XmsDriverTest, NeverIssuesHandleZeroOrFfff) {
  for (uint16_t handles : {1, 2, 3, 5, 15, 17, 48, 255, 257}) {
    SCOPED_TRACE(handles);
    platform::HostXmsConfigure(true, 64, handles);
    for (uint32_t round = 0; round < 0x10000u / handles + 2; ++round) {
      for (uint16_t i = 0; i < handles; ++i) {
        const xms::Registers r = Call(0x09, 0);
        ASSERT_TRUE(Answers(r, Ok));
        ASSERT_NE(r.dx, 0u);
        ASSERT_NE(r.dx, 0xFFFFu);
        ASSERT_TRUE(Answers(Call(0x0A, r.dx), Ok));
      }
    }
  }
  platform::HostXmsConfigure(true, 64, 1);
  const uint16_t only = Allocate(1);
  EXPECT_EQ(Call(0x09, 1).dx, 0u);   // no handle left
  EXPECT_EQ(Call(0x09, 64).dx, 0u);  // no memory left
  EXPECT_TRUE(Answers(Call(0x0A, only), Ok));
}

TEST_F(XmsDriverTest, NewMemoryHoldsTheFillByte) {
  const std::vector<uint8_t> b = Bytes(Allocate(2));
  ASSERT_EQ(b.size(), 2048u);
  for (uint8_t x : b) ASSERT_EQ(x, 0xCC);
}

TEST_F(XmsDriverTest, HandleInfoLockAndUnlock) {
  const uint16_t h = Allocate(3);
  xms::Registers info = Call(0x0E, h);
  EXPECT_EQ(info.ax, 1);
  EXPECT_EQ(info.bx, 0x0003);  // BH: no locks, BL: three of four handles free
  EXPECT_EQ(info.dx, 3);

  xms::Registers lock = Call(0x0C, h);
  EXPECT_EQ(lock.ax, 1);
  const uint32_t linear = uint32_t{lock.dx} << 16 | lock.bx;
  EXPECT_GE(linear, 0x100000u);  // above the first megabyte
  lock = Call(0x0C, h);
  EXPECT_EQ(uint32_t{lock.dx} << 16 | lock.bx, linear);
  EXPECT_EQ(Call(0x0E, h).bx >> 8, 2);

  EXPECT_TRUE(Answers(Call(0x0A, h), 0xAB));     // a locked block is not freed
  EXPECT_TRUE(Answers(Call(0x0F, h, 1), 0xAB));  // nor resized
  EXPECT_TRUE(Answers(Call(0x0D, h), Ok));
  EXPECT_TRUE(Answers(Call(0x0D, h), Ok));
  EXPECT_TRUE(Answers(Call(0x0D, h), 0xAA));  // not locked any more
  EXPECT_TRUE(Answers(Call(0x0A, h), Ok));

  for (uint8_t f : {0x0C, 0x0D, 0x0E}) {
    SCOPED_TRACE(unsigned{f});
    EXPECT_TRUE(Answers(Call(f, h), 0xA2));
  }
}

TEST_F(XmsDriverTest, ReallocationKeepsContentsAndAccounts) {
  const uint16_t h = Allocate(1);
  std::vector<uint8_t> pattern(1024);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(Answers(Move(1024, 0, FarToReal(FarFromNear(pattern.data(), 1024)), h, 0), Ok));

  EXPECT_TRUE(Answers(Call(0x0F, h, 3), Ok));  // grow
  EXPECT_EQ(QueryFree(), 61);
  std::vector<uint8_t> b = Bytes(h);
  ASSERT_EQ(b.size(), 3072u);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), b.begin()));
  EXPECT_EQ(b[1024], 0xCC);
  EXPECT_EQ(b[3071], 0xCC);

  EXPECT_TRUE(Answers(Call(0x0F, h, 65), 0xA0));  // 62 more KB, with 61 free
  EXPECT_EQ(Bytes(h).size(), 3072u);
  EXPECT_EQ(QueryFree(), 61);
  EXPECT_TRUE(Answers(Call(0x0F, h, 64), Ok));  // exactly all there is
  EXPECT_EQ(QueryFree(), 0);

  EXPECT_TRUE(Answers(Call(0x0F, h, 0), Ok));  // shrink to nothing and back
  EXPECT_EQ(QueryFree(), 64);
  EXPECT_TRUE(Answers(Call(0x0F, h, 1), Ok));
  b = Bytes(h);
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(b[0], 0xCC);
  EXPECT_EQ(Call(0x0E, h).dx, 1);

  EXPECT_TRUE(Answers(Call(0x0F, static_cast<uint16_t>(h + 1), 1), 0xA2));
  EXPECT_TRUE(Answers(Call(0x0F, 0, 1), 0xA2));
}

// Moves in both directions between a block and conventional memory, given as the
// segment:offset of a far-heap block (at an offset within it) and of a near array.
TEST_F(XmsDriverTest, MovesBetweenConventionalAndExtendedMemory) {
  const uint16_t h = Allocate(2);
  FarPtr heap = platform::FarAlloc(300);
  ASSERT_FALSE(FarIsNull(heap));
  for (uint16_t i = 0; i < 300; ++i) FarSet8(FarAdd(heap, i), static_cast<uint8_t>(i));

  // From offset 10 of the heap block, 100 bytes to offset 1000 of the block.
  const uint32_t real = FarToReal(FarAdd(heap, 10));
  EXPECT_EQ(real & 0xFFFF, 10u);
  ASSERT_TRUE(Answers(Move(100, 0, real, h, 1000), Ok));
  std::vector<uint8_t> b = Bytes(h);
  EXPECT_EQ(b[999], 0xCC);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b[1000 + i], 10 + i) << i;
  EXPECT_EQ(b[1100], 0xCC);
  const platform::HostXmsMove last = platform::HostXmsLastMove();
  EXPECT_EQ(last.length, 100u);
  EXPECT_EQ(last.sourceHandle, 0);
  EXPECT_EQ(last.sourceOffset, real);
  EXPECT_EQ(last.destinationHandle, h);
  EXPECT_EQ(last.destinationOffset, 1000u);

  // Back into the middle of a near array.
  uint8_t local[64];
  std::fill(std::begin(local), std::end(local), 0x55);
  FarPtr view = FarFromNear(local, sizeof local);
  ASSERT_TRUE(Answers(Move(20, h, 1010, 0, FarToReal(FarAdd(view, 4))), Ok));
  EXPECT_EQ(local[3], 0x55);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(local[4 + i], 20 + i) << i;
  EXPECT_EQ(local[24], 0x55);

  // Within the block, overlapping: done as if through a buffer.
  ASSERT_TRUE(Answers(Move(100, h, 1000, h, 1002), Ok));
  b = Bytes(h);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b[1002 + i], 10 + i) << i;

  // Conventional to conventional.
  ASSERT_TRUE(Answers(Move(4, 0, FarToReal(heap), 0, FarToReal(view)), Ok));
  EXPECT_EQ(local[0], 0);
  EXPECT_EQ(local[3], 3);
  platform::FarFree(heap);
}

TEST_F(XmsDriverTest, MoveErrorCodes) {
  const uint16_t a = Allocate(2);  // 2048 bytes
  const uint16_t gone = Allocate(1);
  ASSERT_TRUE(Answers(Call(0x0A, gone), Ok));
  FarPtr heap = platform::FarAlloc(64);
  ASSERT_FALSE(FarIsNull(heap));
  FarFill(heap, 0x11, 64);
  const uint32_t buf = FarToReal(heap);
  FarPtr released = platform::FarAlloc(64);
  const uint32_t stale = FarToReal(released);
  platform::FarFree(released);

  struct Case {
    const char* what;
    uint32_t length;
    uint16_t sourceHandle;
    uint32_t sourceOffset;
    uint16_t destinationHandle;
    uint32_t destinationOffset;
    uint8_t code;
  };
  const Case cases[] = {
      {"to the last two bytes", 2, 0, buf, a, 2046, Ok},
      {"one byte past the end", 2, 0, buf, a, 2047, 0xA7},
      {"out of the block past its end", 4, a, 2046, 0, buf, 0xA7},
      {"odd length", 3, 0, buf, a, 0, 0xA7},
      {"length 0 at the end", 0, 0, buf, a, 2048, Ok},
      {"length 0 beyond the end", 0, 0, buf, a, 2049, 0xA6},
      {"length 0, no conventional buffer", 0, a, 0, 0, 0, Ok},
      {"source offset beyond the block", 2, a, 4096, 0, buf, 0xA4},
      {"source handle never given", 2, 0x7777, 0, 0, buf, 0xA3},
      {"source handle freed", 2, gone, 0, 0, buf, 0xA3},
      {"destination handle freed", 2, 0, buf, gone, 0, 0xA5},
      {"source segment 0", 2, 0, 0x00000000, a, 0, 0xA4},
      {"destination segment 0", 2, a, 0, 0, 0x00000010, 0xA6},
      {"source segment released", 2, 0, stale, a, 0, 0xA4},
      {"past the end of the conventional block", 66, 0, buf, a, 0, 0xA4},
      {"into conventional memory past its end", 2, a, 0, 0, buf + 63, 0xA6},
      {"whole conventional block", 64, 0, buf, a, 100, Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> before = Bytes(a);
    std::vector<uint8_t> conventional(64);
    FarCopyToNear(conventional.data(), heap, 64);
    EXPECT_TRUE(Answers(
        Move(c.length, c.sourceHandle, c.sourceOffset, c.destinationHandle, c.destinationOffset),
        c.code));
    if (c.code != Ok) {  // a refused move copies nothing
      EXPECT_EQ(Bytes(a), before);
      std::vector<uint8_t> after(64);
      FarCopyToNear(after.data(), heap, 64);
      EXPECT_EQ(after, conventional);
    }
  }
  const std::vector<uint8_t> b = Bytes(a);
  EXPECT_EQ(b[2046], 0x11);
  EXPECT_EQ(b[100], 0x11);
  EXPECT_EQ(b[164], 0xCC);
  platform::FarFree(heap);
}

TEST_F(XmsDriverTest, LargeCapacityIsReportedWithinSixteenBits) {
  platform::HostXmsConfigure(true, 100000, 2);
  EXPECT_EQ(QueryFree(), 0xFFFF);
  Allocate(0xFFFF);
  EXPECT_EQ(QueryFree(), 100000 - 0xFFFF);
  xms::Registers info = Call(0x0E, Allocate(1));
  EXPECT_EQ(info.bx, 0x0000);  // no handle left
}

// --- The file table's layer over the driver (one operation per function) -------------

class XmsLayerTest : public XmsDriverTest {
 protected:
  void SetUp() override {
    XmsDriverTest::SetUp();
    EnsureProgramStarted();
  }
  ScopedFileTable table;
};

// Without a driver nothing is called: detection and allocation give 0, the query gives
// -1 and leaves its values, the version record changes only in its HMA byte.
TEST_F(XmsLayerTest, WithoutADriverNothingIsCalled) {
  platform::HostXmsConfigure(false, 0, 0);
  EXPECT_EQ(table->DetectXms(), 0);
  EXPECT_EQ(table->xmsPresent, 0);
  EXPECT_EQ(table->XmsAllocate(1), 0);
  uint16_t largest = 7, total = 8;
  EXPECT_EQ(table->XmsQueryFree(largest, total), -1);
  EXPECT_EQ(largest, 7);
  EXPECT_EQ(total, 8);
  XmsVersionInfo v{0x1234, 0x5678, 1};
  table->XmsVersion(FarFromNear(&v, sizeof v));
  EXPECT_EQ(v.version, 0x1234);
  EXPECT_EQ(v.revision, 0x5678);
  EXPECT_EQ(v.hmaPresent, 0);
  EXPECT_EQ(platform::HostXmsCalls(), 0u);
}

// With the driver, each operation hands back what the driver answered, and records its
// BL in xmsError: the error code of a refusal, the free handles after function 0Eh.
TEST_F(XmsLayerTest, EachOperationGivesTheDriversAnswer) {
  ASSERT_EQ(table->DetectXms(), 1);
  XmsVersionInfo v{0, 0, 9};
  table->XmsVersion(FarFromNear(&v, sizeof v));
  EXPECT_EQ(v.version, 0x0300);
  EXPECT_EQ(v.revision, 0x0001);
  EXPECT_EQ(v.hmaPresent, 0);
  uint16_t largest = 0, total = 0;
  EXPECT_EQ(table->XmsQueryFree(largest, total), 1);
  EXPECT_EQ(largest, 64);
  EXPECT_EQ(total, 64);

  const uint16_t h = table->XmsAllocate(10);
  ASSERT_NE(h, 0);
  EXPECT_EQ(table->xmsError, 0);
  EXPECT_EQ(table->XmsAllocate(100), 0);  // more than is free
  EXPECT_EQ(table->xmsError, 0xA0);

  const xms::Registers direct = Call(0x0C, h);  // the driver's own answer: DX:BX
  const uint32_t linear = (uint32_t{direct.dx} << 16) | direct.bx;
  ASSERT_NE(direct.dx, direct.bx);  // so that halves swapped would show
  EXPECT_EQ(table->XmsLock(h), linear);
  uint8_t locks = 0, freeHandles = 0;
  EXPECT_EQ(table->XmsHandleInfo(h, locks, freeHandles), 1);
  EXPECT_EQ(locks, 2);
  EXPECT_EQ(freeHandles, 3);
  EXPECT_EQ(table->xmsError, 3);
  EXPECT_EQ(table->XmsReallocate(h, 20), -1);  // locked
  EXPECT_EQ(table->xmsError, 0xAB);
  EXPECT_EQ(table->XmsUnlock(h), 1);
  EXPECT_EQ(table->XmsUnlock(h), 1);
  EXPECT_EQ(table->XmsUnlock(h), -1);
  EXPECT_EQ(table->xmsError, 0xAA);
  EXPECT_EQ(table->XmsLock(0x7777), 0u);
  EXPECT_EQ(table->XmsReallocate(h, 20), 1);
  EXPECT_EQ(table->XmsFree(h), 1);
  EXPECT_EQ(table->XmsFree(h), -1);
  EXPECT_EQ(table->xmsError, 0xA2);
}

TEST(XmsDriverDeathTest, CallToAnotherEntryPointEndsTheProgram) {
  platform::HostXmsConfigure(true, 64, 4);
  xms::Registers r{0x0800, 0, 0, FarNull()};
  EXPECT_DEATH(xms::Call(xms::EntryPoint() + 1, r), "not the driver's entry point");
  platform::HostXmsConfigure(false, 0, 0);
  EXPECT_DEATH(xms::Call(xms::EntryPoint(), r), "not the driver's entry point");
  platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
}

struct EnvironmentCase {
  const char* value;  // null: unset
  bool present;
  uint16_t freeKb;
  uint16_t handles;
  const char* message;
};

int CheckDriver(const EnvironmentCase& c) {
  if ((xms::InstallCheck() == 0x80) != c.present) return 10;
  if (!c.present) return xms::EntryPoint() == 0 ? 0 : 11;
  if (Call(0x08).dx != c.freeKb) return 12;
  for (uint16_t i = 0; i < c.handles; ++i)
    if (Call(0x09, 0).ax != 1) return 13;
  if (!Answers(Call(0x09, 0), 0xA1)) return 14;
  return 0;
}

// VGA_XMS is read once, at the driver's first use, so each setting runs in a fresh
// process: the threadsafe style starts the test binary again, with the environment.
TEST(XmsEnvironmentDeathTest, SetsUpTheDriver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const EnvironmentCase cases[] = {
      {nullptr, true, 15296, 48, ""},
      {"off", false, 0, 0, ""},
      {"0", false, 0, 0, ""},
      {"64", true, 64, 48, ""},
      {"100:3", true, 100, 3, ""},
      {"lots", true, 15296, 48, "VGA_XMS: cannot read \"lots\""},
      {"70000", true, 15296, 48, "VGA_XMS: cannot read"},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    if (c.value == nullptr)
      unsetenv("VGA_XMS");
    else
      setenv("VGA_XMS", c.value, 1);
    EXPECT_EXIT(std::_Exit(CheckDriver(c)), ::testing::ExitedWithCode(0), c.message);
  }
  unsetenv("VGA_XMS");
}

}  // namespace
