// Fault injection: an armed point fails exactly the call it was armed for, in the way
// the real service fails, and leaves everything as it was.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/far.h"
#include "platform/hosted/fault_injection.h"
#include "platform/hosted/host_files.h"
#include "platform/hosted/xms_host.h"
#include "platform/xms.h"
#include "resfile/xms_move_block.h"
#include "tests/test_support.h"

namespace {

xms::Registers Call(uint8_t function, uint16_t dx = 0, uint16_t bx = 0, FarPtr dsSi = FarNull()) {
  xms::Registers r{static_cast<uint16_t>(function << 8), bx, dx, dsSi};
  xms::Call(xms::EntryPoint(), r);
  return r;
}

// BL of a refused call, or 0 for a call that succeeded.
uint8_t Refusal(const xms::Registers& r) { return r.ax == 1 ? 0 : static_cast<uint8_t>(r.bx); }

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fault::Reset();
    platform::HostXmsConfigure(true, 64, 8);
  }
  void TearDown() override {
    fault::Reset();
    platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
  }
};

// Each driver point, armed for its 3rd call from now: calls 1, 2 and 4 go through, the
// 3rd is refused with the code a real driver would give and changes nothing.
TEST_F(FaultInjectionTest, DriverCallsFailExactlyTheNthTime) {
  const uint16_t block = Call(0x09, 4).dx;
  uint8_t local[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  XmsMoveBlock move{8, 0, FarToReal(FarFromNear(local, sizeof local)), block, 0};
  std::vector<uint16_t> spare;  // blocks to free

  struct Case {
    fault::Point point;
    uint8_t code;
  };
  const Case cases[] = {{fault::Point::XmsAllocate, 0xA0},
                        {fault::Point::XmsReallocate, 0xA0},
                        {fault::Point::XmsMove, 0xA7},
                        {fault::Point::XmsFree, 0xA2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point));
    fault::Reset();
    fault::FailCall(c.point, 3);
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(n);
      const uint32_t blocks = platform::HostXmsBlocksInUse();
      const uint32_t freeKb = platform::HostXmsFreeKb();
      std::vector<uint8_t> before;
      ASSERT_TRUE(platform::HostXmsBlockBytes(block, &before));
      xms::Registers r{};
      switch (c.point) {
        case fault::Point::XmsAllocate:
          r = Call(0x09, 1);
          if (r.ax == 1) spare.push_back(r.dx);
          break;
        case fault::Point::XmsReallocate:
          r = Call(0x0F, block, static_cast<uint16_t>(4 + n));
          break;
        case fault::Point::XmsMove:
          local[0] = static_cast<uint8_t>(0x40 + n);
          r = Call(0x0B, 0, 0, FarFromNear(&move, sizeof move));
          break;
        default:
          if (spare.empty()) spare.push_back(Call(0x09, 1).dx);
          r = Call(0x0A, spare.back());
          if (r.ax == 1) spare.pop_back();
          break;
      }
      EXPECT_EQ(Refusal(r), n == 3 ? c.code : 0);
      if (n == 3) {
        std::vector<uint8_t> after;
        ASSERT_TRUE(platform::HostXmsBlockBytes(block, &after));
        EXPECT_EQ(after, before);
        EXPECT_EQ(platform::HostXmsBlocksInUse(), blocks);
        EXPECT_EQ(platform::HostXmsFreeKb(), freeKb);
      }
    }
    EXPECT_EQ(fault::Calls(c.point), 4u);
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::HostXmsBlockBytes(block, &bytes));
  EXPECT_EQ(bytes[0], 0x44);  // the 4th move went through
}

TEST_F(FaultInjectionTest, FailAllDisarmAndReset) {
  const uint16_t block = Call(0x09, 1).dx;
  fault::FailAll(fault::Point::XmsReallocate, true);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Refusal(Call(0x0F, block, 2)), 0xA0);
  fault::FailAll(fault::Point::XmsReallocate, false);
  EXPECT_EQ(Refusal(Call(0x0F, block, 2)), 0);

  fault::FailCall(fault::Point::XmsFree, 1);
  fault::FailCall(fault::Point::XmsFree, 0);  // disarmed again
  fault::FailCall(fault::Point::FarAlloc, 1);
  fault::Reset();  // disarms everything
  EXPECT_EQ(fault::Calls(fault::Point::XmsReallocate), 0u);
  FarPtr p = platform::FarAlloc(16);
  EXPECT_FALSE(FarIsNull(p));
  platform::FarFree(p);
  EXPECT_EQ(Refusal(Call(0x0A, block)), 0);
}

TEST_F(FaultInjectionTest, FarAllocAndDelete) {
  fault::FailCall(fault::Point::FarAlloc, 2);
  FarPtr first = platform::FarAlloc(100);
  FarPtr second = platform::FarAlloc(100);
  FarPtr third = platform::FarAlloc(100);
  EXPECT_FALSE(FarIsNull(first));
  EXPECT_TRUE(FarIsNull(second));
  EXPECT_FALSE(FarIsNull(third));
  platform::FarFree(first);
  platform::FarFree(third);

  TempDir dir;
  const std::string path = dir.File("scratch.tmp");
  WriteBytes(path, {1, 2, 3});
  fault::FailCall(fault::Point::FileDelete, 1);
  EXPECT_FALSE(dos::Delete(path.c_str()));
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(dos::Delete(path.c_str()));
  EXPECT_FALSE(FileExists(path));
}

TEST(FaultReadCounter, CountsEveryCallOfReadAndFailsTheArmedOne) {
  TempDir dir;
  const std::string path = dir.File("data.bin");
  WriteBytes(path, {1, 2, 3, 4});
  const int16_t h = dos::Open(path.c_str(), dos::ModeReadOnly);
  ASSERT_GE(h, 0);
  uint8_t buf[4];
  const uint32_t before = platform::HostDosReadCalls();
  EXPECT_EQ(dos::Read(h, FarFromNear(buf, sizeof buf), 4), 4);
  EXPECT_EQ(dos::Read(h, FarFromNear(buf, sizeof buf), 4), 0);  // at the end
  EXPECT_EQ(dos::Read(-1, FarFromNear(buf, sizeof buf), 4), -1);
  EXPECT_EQ(platform::HostDosReadCalls() - before, 3u);
  // An armed read fails, reads nothing and leaves the position.
  fault::Reset();
  ASSERT_EQ(dos::Seek(h, 1, dos::SeekFromStart), 1);
  fault::FailCall(fault::Point::FileRead, 1);
  buf[0] = 0;
  EXPECT_EQ(dos::Read(h, FarFromNear(buf, sizeof buf), 3), -1);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(dos::Read(h, FarFromNear(buf, sizeof buf), 3), 3);
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(fault::Calls(fault::Point::FileRead), 2u);
  fault::Reset();
  dos::Close(h);
}

// VGA_FAULT is read once, at the first use of fault injection, so the setting runs in a
// fresh process: the threadsafe style starts the test binary again, with the environment.
int CheckEnvironmentArming() {
  // faralloc:2 and delete:all are armed; the entries that cannot be read are not.
  FarPtr a = platform::FarAlloc(8);
  FarPtr b = platform::FarAlloc(8);
  if (FarIsNull(a) || !FarIsNull(b)) return 10;
  platform::FarFree(a);
  if (dos::Delete("no-such-file") || fault::Calls(fault::Point::FileDelete) != 1) return 11;
  for (int n = 0; n < 3; ++n)
    if (fault::Hit(fault::Point::XmsMove) || fault::Hit(fault::Point::XmsFree)) return 12;
  return 0;
}

TEST(FaultEnvironmentDeathTest, ArmsThePointsItNames) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VGA_FAULT", "faralloc:2,move:x,delete:all,,free:0,nothing:1", 1);
  EXPECT_EXIT(std::_Exit(CheckEnvironmentArming()), ::testing::ExitedWithCode(0),
              "ignoring \"move:x\".*ignoring \"free:0\".*ignoring \"nothing:1\"");
  unsetenv("VGA_FAULT");
}

}  // namespace
