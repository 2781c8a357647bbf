// The file table's disk-backed paths, on real files in a temporary folder (no XMS driver).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "resfile/file_table.h"
#include "tests/test_support.h"

namespace {

// Checks slots backed by DOS files: slot choice, positions, lengths, refusals, and the removal of
// scratch files at teardown. Each test gets a fresh folder with a 300-byte data.bin and a table on
// which DetectXms is not called. It opens files by far name, works on the returned slot number and
// compares results, with -1 as the refusal.
class FileTableDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureProgramStarted();
    path = dir.File("data.bin");
    std::vector<uint8_t> bytes(300);
    // The value wraps at 256: byte 290 is 2030 mod 256 = 238, which a later test recomputes to
    // prove the offset it read from.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    WriteBytes(path, bytes);
  }
  int16_t OpenData() { return table->Open(FarName(path), ReadOnlyBinary); }

  // Members are destroyed in reverse order, so the table goes while its folder still exists.
  TempDir dir;
  std::string path;
  ScopedFileTable table;
};

TEST_F(FileTableDiskTest, TakesTheLowestFreeSlotAndRefusesWhenFull) {
  for (int16_t i = 0; i < SlotCount; ++i) ASSERT_EQ(OpenData(), i);
  EXPECT_EQ(OpenData(), -1);
  EXPECT_EQ(table->Close(7), 0);
  EXPECT_EQ(table->Close(7), -1);  // a free slot is refused
  EXPECT_EQ(OpenData(), 7);
}

TEST_F(FileTableDiskTest, AFailedOpenLeavesTheSlotFree) {
  std::string missing = dir.File("missing.bin");
  EXPECT_EQ(table->Open(FarName(missing), ReadOnlyBinary), -1);
  EXPECT_EQ(OpenData(), 0);
}

// A DOS close that fails (here: the handle was closed behind the table's back) is
// reported, and the slot is free all the same.
TEST_F(FileTableDiskTest, AFailedCloseIsReportedAndFreesTheSlot) {
  int16_t s = OpenData();
  ASSERT_EQ(dos::Close(table->slots[s].dosHandle), 0);
  EXPECT_EQ(table->Close(s), -1);
  EXPECT_TRUE(IsFree(table->slots[s]));
  EXPECT_EQ(OpenData(), s);
}

TEST_F(FileTableDiskTest, TheSameFileTwiceHasTwoPositions) {
  int16_t a = OpenData(), b = OpenData();
  ASSERT_NE(a, b);
  uint8_t bytes[10];
  EXPECT_EQ(table->Read(a, FarFromNear(bytes, 10), 10), 10);
  // Seeking 0 from origin 1 reports the position without moving it; the read through a has left b
  // at 0.
  EXPECT_EQ(table->Seek(a, 0, 1), 10);
  EXPECT_EQ(table->Seek(b, 0, 1), 0);
}

TEST_F(FileTableDiskTest, SeekReadAndLengthFollowTheDosFile) {
  int16_t s = OpenData();
  uint8_t bytes[400];
  FarPtr buf = FarFromNear(bytes, sizeof bytes);
  EXPECT_EQ(table->Length(s), 300);
  EXPECT_EQ(table->Seek(s, 0, 2), 300);  // origin 2 is the end of the file
  EXPECT_EQ(table->Read(s, buf, 1), 0);
  EXPECT_EQ(table->Seek(s, 290, 0), 290);
  EXPECT_EQ(table->Read(s, buf, 50), 10);  // what remained
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(290 * 7));
  EXPECT_EQ(table->Seek(s, -20, 1), 280);
  EXPECT_EQ(table->Length(s), 300);
  EXPECT_EQ(table->Seek(s, 0, 1), 280);  // Length left the position alone
  EXPECT_EQ(table->Read(s, buf, 0), 0);
  // 20 bytes remain here, yet a count of 65535 gives 0 and moves nothing, as the next seek
  // confirms.
  EXPECT_EQ(table->Read(s, buf, 65535), 0);
  EXPECT_EQ(table->Seek(s, 0, 1), 280);
}

TEST_F(FileTableDiskTest, OperationsOnBadSlotNumbersAreRefused) {
  uint8_t byte = 0x5A;
  FarPtr buf = FarFromNear(&byte, 1);
  // One below the range, one inside it but free, the first past the end, and one far beyond.
  for (int16_t slot : {int16_t{-1}, int16_t{3}, SlotCount, int16_t{1000}}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(table->Close(slot), -1);
    EXPECT_EQ(table->Seek(slot, 0, 0), -1);
    EXPECT_EQ(table->Read(slot, buf, 1), -1);
    EXPECT_EQ(table->Length(slot), -1);
    EXPECT_EQ(table->Write(slot, buf, 1), -1);
  }
  EXPECT_EQ(byte, 0x5A);
}

TEST_F(FileTableDiskTest, NamesThatDoNotFitAreRefused) {
  std::string prefix = dir.path() + "/";
  // The prefix must be shorter than 255 characters, or the unsigned subtraction wraps to a huge
  // length.
  std::string fits = prefix + std::string(255 - prefix.size(), 'k');  // 255 characters
  std::string tooLong = fits + "k";
  EXPECT_EQ(table->Open(FarName(tooLong), static_cast<int16_t>(0x8104)), -1);
  EXPECT_FALSE(FileExists(tooLong));
  EXPECT_EQ(table->Open(FarName(fits), static_cast<int16_t>(0x8104)), 0);  // the slot stayed free
  EXPECT_STREQ(table->slots[0].name, fits.c_str());
}

TEST_F(FileTableDiskTest, ScratchFilesStayOpenAndAreFoundAgainInAnyCase) {
  std::string scratch = dir.File("Work.TMP");
  int16_t s = table->Open(FarName(scratch), ScratchMode);
  ASSERT_EQ(s, 0);
  EXPECT_TRUE(FileExists(scratch));  // no driver: the scratch file is on disk
  const uint8_t text[] = "hello";
  EXPECT_EQ(table->Write(s, FarFromNear(const_cast<uint8_t*>(text), 5), 5), 5);
  EXPECT_EQ(table->Close(s), 1);
  std::string other = dir.File("wORK.tmp");
  EXPECT_EQ(table->Open(FarName(other), ReadOnlyBinary), s);  // rewound, whatever the mode
  uint8_t back[5] = {};
  // The write left the position at 5, so these five bytes arrive only because the reopen went back
  // to 0.
  EXPECT_EQ(table->Read(s, FarFromNear(back, 5), 5), 5);
  EXPECT_EQ(std::string(back, back + 5), "hello");
  table->~FileTable();
  EXPECT_FALSE(FileExists(scratch));
}

// Scratch names are found again whatever the case of their letters a-z, and only of
// those: @ and `, [ and {, differ as A and a do, but are no letters.
TEST_F(FileTableDiskTest, ScratchNamesMatchInTheCaseOfLettersOnly) {
  const struct {
    const char *made, *asked;
    bool same;
  } cases[] = {
      {"zone.tmp", "ZONE.TMP", true},
      {"at@1.tmp", "at`1.tmp", false},
      {"x[1].tmp", "x{1}.tmp", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    ScopedFileTable fresh;
    int16_t made = fresh->Open(FarName(dir.File(c.made)), ScratchMode);
    ASSERT_EQ(made, 0);
    int16_t asked = fresh->Open(FarName(dir.File(c.asked)), ScratchMode);
    EXPECT_EQ(asked == made, c.same);
  }
}

TEST_F(FileTableDiskTest, ReadOnlySlotsRefuseWritesAndOthersWriteThroughDos) {
  int16_t ro = OpenData();
  uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(table->Write(ro, FarFromNear(bytes, 4), 4), -1);
  std::string out = dir.File("out.bin");
  int16_t rw = table->Open(FarName(out), static_cast<int16_t>(0x8104));
  ASSERT_GE(rw, 0);
  EXPECT_EQ(table->Write(rw, FarFromNear(bytes, 4), 0), 0);
  // The array has 4 bytes, so carrying out this count would run past it. The final four-byte file
  // shows that neither this call nor the empty one added anything.
  EXPECT_EQ(table->Write(rw, FarFromNear(bytes, 4), 65535), 0);
  EXPECT_EQ(table->Write(rw, FarFromNear(bytes, 4), 4), 4);
  EXPECT_EQ(table->Close(rw), 0);
  EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ReadBytes(path).size(), 300u);
}

}  // namespace
