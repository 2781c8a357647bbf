// The file table's extended-memory paths on the host's XMS driver: files loaded at open,
// scratch files, writing with growth, the spill to disk, and every raise point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "platform/hosted/fault_injection.h"
#include "platform/hosted/host_files.h"
#include "platform/hosted/xms_host.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "tests/test_support.h"

namespace {

// The XMS function numbers of a block move and of a reallocation, as HostXmsCalls takes them.
// Tests compare a count before an operation with one after it, so moves made by earlier steps do
// not disturb the result.
constexpr uint8_t FnMove = 0x0B, FnReallocate = 0x0F;

// Since i * 13 alone repeats every 256 bytes, i / 251 is added to break the period: with seed 1,
// byte 0 is 1 and byte 1024 is 5. A 1 KB piece stored in the wrong place therefore shows in a
// comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
  return v;
}

// The far pointer refers to the vector's own bytes, so the vector must outlive it and keep its
// size. The size is narrowed to 16 bits, which limits a transfer to 65,535 bytes.
FarPtr Far(std::vector<uint8_t>& v) {
  return FarFromNear(v.data(), static_cast<uint16_t>(v.size()));
}

class FileTableXmsTest : public ::testing::Test {
 protected:
  // The driver is configured before DetectXms, because the table has to find it present; without
  // that, the files of these tests would not go to extended memory.
  void SetUp() override {
    EnsureProgramStarted();
    fault::Reset();
    platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
    ASSERT_EQ(table->DetectXms(), 1);
  }
  // FailAll stays in force until it is switched off, so a test that stops early at an ASSERT could
  // otherwise hand its failure on to the next test.
  void TearDown() override { fault::Reset(); }

  int16_t Load(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteBytes(dir.File(name), bytes);
    return table->Open(FarName(dir.File(name)), ReadOnlyBinary);
  }
  int16_t Scratch(const std::string& name) {
    return table->Open(FarName(dir.File(name)), ScratchMode);
  }
  // Copies the whole block, including what lies beyond the file's length, so callers compare only
  // the file's bytes or the block's size. It makes sense only while the slot is in extended
  // memory.
  std::vector<uint8_t> Block(int16_t slot) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(platform::HostXmsBlockBytes(table->slots[slot].xmsHandle, &b));
    return b;
  }
  // Takes the bytes by value so that a temporary or a braced list can be passed; the copy lives
  // until the table's Write has returned. Counts above 32,767 come back negative, so expected
  // values are cast to int16_t as well.
  int16_t Write(int16_t slot, std::vector<uint8_t> bytes) {
    return table->Write(slot, Far(bytes), static_cast<uint16_t>(bytes.size()));
  }
  // The count asked for is the size of out, so the caller sizes the vector first.
  int16_t ReadInto(int16_t slot, std::vector<uint8_t>& out) {
    return table->Read(slot, Far(out), static_cast<uint16_t>(out.size()));
  }

  // Members are destroyed in reverse order, so the table goes first, while the folder with its
  // files still exists.
  TempDir dir;
  ScopedFileTable table;
};

TEST_F(FileTableXmsTest, ReadOnlyFilesAreLoadedWholeInOneKbPiecesPlusOne) {
  // The lengths lie on both sides of a piece boundary: 1023 bytes give 1023 / 1024 + 1 = 1 piece,
  // 1024 give 2, and 3000 give 3. An empty file still gets one.
  for (size_t length :
       {size_t{0}, size_t{7}, size_t{150}, size_t{1023}, size_t{1024}, size_t{3000}}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> bytes = Pattern(length);
    uint32_t movesBefore = platform::HostXmsCalls(FnMove);
    int16_t s = Load("f.bin", bytes);
    ASSERT_GE(s, 0);
    const FileSlot& slot = table->slots[s];
    EXPECT_EQ(slot.inXms, 1);
    EXPECT_NE(slot.dosHandle, -1);  // the DOS file stays open
    EXPECT_EQ(table->Length(s), static_cast<int32_t>(length));
    std::vector<uint8_t> block = Block(s);
    // The block is a whole number of KB and larger than the file: 3000 bytes take 3072.
    EXPECT_EQ(block.size(), (length / 1024 + 1) * 1024);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), block.begin()));
    EXPECT_EQ(platform::HostXmsCalls(FnMove) - movesBefore, length / 1024 + 1);
    // Closing a read-only file returns 0 and gives up both slot and block, unlike a scratch file,
    // whose Close returns 1 and which can be opened again.
    EXPECT_EQ(table->Close(s), 0);
    EXPECT_TRUE(IsFree(table->slots[s]));
    EXPECT_EQ(platform::HostXmsBlocksInUse(), 0u);
  }
}

TEST_F(FileTableXmsTest, SeeksStayWithinTheFileAndOriginTwoCountsBackFromTheLastByte) {
  int16_t s = Load("f.bin", Pattern(150));
  // The steps run in order on one position, since origin 1 starts from where the last accepted
  // seek ended. Origin 2 gives 150 - 1 - offset: offset 0 leads to 149, offset 149 to 0, and
  // offset 150 is refused. After {-1, 1} the position is 148; {5, 1} and {0, 3} are refused and
  // leave it there, which is why {1, 1} then gives 149.
  struct Step {
    int32_t offset;
    int16_t origin;
    int32_t result;
  } steps[] = {
      {0, 2, 149},   {-1, 2, -1},  {149, 2, 0}, {150, 2, -1}, {150, 0, -1}, {0, 0, 0},
      {149, 0, 149}, {-1, 1, 148}, {5, 1, -1},  {0, 3, -1},   {1, 1, 149},
  };
  for (const Step& st : steps) {
    EXPECT_EQ(table->Seek(s, st.offset, st.origin), st.result)
        << "offset " << st.offset << " origin " << st.origin;
  }
  // A read may leave the position at the end, where no seek can go.
  std::vector<uint8_t> one(1);
  // The position is 149 here, so this read takes the last byte and leaves 150. A second read finds
  // nothing, and even a seek by 0 from there is refused, because its target is not a byte of the
  // file.
  EXPECT_EQ(ReadInto(s, one), 1);
  EXPECT_EQ(one[0], Pattern(150)[149]);
  EXPECT_EQ(ReadInto(s, one), -1);
  EXPECT_EQ(table->Seek(s, 0, 1), -1);

  // An empty file has no byte to seek to, so offset 0 is refused from the start and from the end
  // alike. Reading one byte fails, but reading none succeeds with 0.
  int16_t empty = Load("empty.bin", {});
  EXPECT_EQ(table->Seek(empty, 0, 0), -1);
  EXPECT_EQ(table->Seek(empty, 0, 2), -1);
  EXPECT_EQ(ReadInto(empty, one), -1);
  std::vector<uint8_t> none;
  EXPECT_EQ(table->Read(empty, FarFromNear(one.data(), 1), 0), 0);
}

TEST_F(FileTableXmsTest, ReadsDeliverAllOrNothingAndOddCountsUseTheSpareByte) {
  std::vector<uint8_t> bytes = Pattern(100);
  int16_t s = Load("f.bin", bytes);
  ASSERT_EQ(table->Seek(s, 95, 0), 95);
  // From position 95 of 100, ten bytes would run to 105. The 0xEE filling shows that the refused
  // read does not deliver the five bytes that were there, and the seek by 0 that the position
  // stayed at 95.
  std::vector<uint8_t> ten(10, 0xEE);
  EXPECT_EQ(ReadInto(s, ten), -1);
  EXPECT_EQ(ten, std::vector<uint8_t>(10, 0xEE));
  EXPECT_EQ(table->Seek(s, 0, 1), 95);
  std::vector<uint8_t> five(5);
  EXPECT_EQ(ReadInto(s, five), 5);
  EXPECT_TRUE(std::equal(five.begin(), five.end(), bytes.begin() + 95));

  // An XMS move takes an even length, so 7 bytes are fetched as 8. The eighth exists because the
  // block is 1 KB, and the caller still gets only 7.
  int16_t seven = Load("seven.bin", Pattern(7, 40));
  std::vector<uint8_t> got(7);
  EXPECT_EQ(ReadInto(seven, got), 7);
  EXPECT_EQ(got, Pattern(7, 40));
  EXPECT_EQ(platform::HostXmsLastMove().length, 8u);
  EXPECT_EQ(table->Seek(seven, 0, 1), -1);  // position 7, the end
}

TEST_F(FileTableXmsTest, OddReadsAndWritesOf65535BytesAreCarriedOut) {
  int16_t s = Scratch("big.tmp");
  // The largest 16-bit count is odd, and rounding it up to 65,536 for the move no longer fits 16
  // bits.
  std::vector<uint8_t> bytes = Pattern(65535, 9);
  EXPECT_EQ(Write(s, bytes), static_cast<int16_t>(65535));  // the same word as -1
  // The result alone cannot tell success from failure here, so the stored length and the bytes
  // read back decide.
  EXPECT_EQ(table->slots[s].length, 65535);
  ASSERT_EQ(table->Seek(s, 0, 0), 0);
  std::vector<uint8_t> back(65535);
  EXPECT_EQ(ReadInto(s, back), static_cast<int16_t>(65535));
  EXPECT_EQ(back, bytes);
}

TEST_F(FileTableXmsTest, ScratchFilesLiveInExtendedMemoryAndAreFoundAgain) {
  WriteBytes(dir.File("work.tmp"), Pattern(50));  // a file of the name already exists
  int16_t s = Scratch("work.tmp");
  ASSERT_EQ(s, 0);
  EXPECT_EQ(table->slots[s].inXms, 1);
  EXPECT_EQ(table->slots[s].dosHandle, -1);
  EXPECT_EQ(table->Length(s), 0);  // it starts empty all the same
  // The bytes go to the block only; the 50 bytes already on disk under this name are still there
  // at the end of the test.
  EXPECT_EQ(Write(s, Pattern(300)), 300);
  // The result 1 marks a scratch file that outlives its Close: the next Open finds the same slot,
  // though the name is in other letter case and the mode is read-only, and reads from the first
  // byte.
  EXPECT_EQ(table->Close(s), 1);
  EXPECT_EQ(table->Open(FarName(dir.File("WORK.tmp")), ReadOnlyBinary), s);
  std::vector<uint8_t> back(300);
  EXPECT_EQ(ReadInto(s, back), 300);
  EXPECT_EQ(back, Pattern(300));
  // The destructor is called directly so that the test can look at what teardown leaves behind.
  table->~FileTable();
  EXPECT_EQ(platform::HostXmsBlocksInUse(), 0u);
  EXPECT_EQ(ReadBytes(dir.File("work.tmp")), Pattern(50));  // never spilled: left alone
}

TEST_F(FileTableXmsTest, BlocksGrowWhenAWriteReachesTheirCapacity) {
  // After each write the block holds total / 1024 + 1 KB. {1023} fits in the first KB; {1023, 1}
  // reaches 1024 and grows to 2 KB. For {2047, 1, 1} the totals 2047 and 2048 each cause a growth,
  // to 2 and 3 KB, and 2049 needs none, hence two reallocations.
  struct Case {
    std::vector<size_t> writes;
    size_t blockKb;
    uint32_t reallocations;
  } cases[] = {
      {{1023}, 1, 0},    {{1023, 1}, 2, 1}, {{1024}, 2, 1},
      {{1024, 2}, 2, 1}, {{0}, 1, 0},       {{2047, 1, 1}, 3, 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // A new name for each case makes its file start empty, with a block of 1 KB.
    int16_t s = Scratch("grow" + std::to_string(n++));
    uint32_t before = platform::HostXmsCalls(FnReallocate);
    size_t total = 0;
    for (size_t w : c.writes) {
      // The running total serves as the seed, so consecutive writes within a case carry different
      // patterns.
      EXPECT_EQ(Write(s, Pattern(w, static_cast<uint8_t>(total))), static_cast<int16_t>(w));
      total += w;
    }
    EXPECT_EQ(table->slots[s].length, static_cast<int32_t>(total));
    EXPECT_EQ(table->slots[s].position, static_cast<int32_t>(total));
    EXPECT_EQ(Block(s).size(), c.blockKb * 1024);
    EXPECT_EQ(platform::HostXmsCalls(FnReallocate) - before, c.reallocations);
  }
  EXPECT_EQ(platform::HostXmsLastMove().length, 2u);  // the 1-byte write moved a pair
}

TEST_F(FileTableXmsTest, WritesInsideTheFileOverwriteOnlyTheirBytes) {
  int16_t s = Scratch("w.tmp");
  std::vector<uint8_t> file = Pattern(100);
  ASSERT_EQ(Write(s, file), 100);
  ASSERT_EQ(table->Seek(s, 10, 0), 10);
  // The vector named file mirrors each write, so that the block can be compared with it once at
  // the end.
  EXPECT_EQ(Write(s, {1, 2, 3, 4, 5}), 5);  // odd: byte 15 goes out unchanged with them
  std::copy_n(std::vector<uint8_t>{1, 2, 3, 4, 5}.begin(), 5, file.begin() + 10);
  EXPECT_EQ(table->slots[s].position, 15);
  EXPECT_EQ(table->slots[s].length, 100);
  ASSERT_EQ(table->Seek(s, 98, 0), 98);
  // Bytes 98 and 99 are overwritten and two more appended in a single write, so the length grows
  // by 2 and not by 4.
  EXPECT_EQ(Write(s, {9, 9, 9, 9}), 4);
  file.resize(98);
  file.insert(file.end(), 4, 9);
  EXPECT_EQ(table->slots[s].length, 102);
  uint32_t moves = platform::HostXmsCalls(FnMove);
  EXPECT_EQ(Write(s, {}), 0);
  EXPECT_EQ(platform::HostXmsCalls(FnMove) - moves, 1u);  // a move of length 0
  EXPECT_EQ(platform::HostXmsLastMove().length, 0u);
  std::vector<uint8_t> block = Block(s);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), block.begin()));
}

TEST_F(FileTableXmsTest, ARefusedGrowthSpillsTheFileToDisk) {
  // The three lengths leave blocks of 1, 2 and 3 KB. The write of 3100 bytes from the start passes
  // even the largest, 3072, so each round asks for a growth.
  for (size_t length : {size_t{0}, size_t{1500}, size_t{2048}}) {
    SCOPED_TRACE(length);
    std::string name = "spill" + std::to_string(length) + ".tmp";
    // An older, longer file of that name is cut to the scratch file's bytes.
    WriteBytes(dir.File(name), Pattern(5000, 77));
    int16_t s = Scratch(name);
    std::vector<uint8_t> file = Pattern(length, 3);
    if (length > 0) {
      for (size_t at = 0; at < length; at += 500) {
        std::vector<uint8_t> part(file.begin() + at, file.begin() + std::min(length, at + 500));
        ASSERT_EQ(Write(s, part), static_cast<int16_t>(part.size()));
      }
    }
    table->Seek(s, 0, 0);  // back to the start (refused, and not needed, when empty)
    // Armed only after the file has been filled, since 1500 and 2048 bytes need growths of their
    // own that must succeed.
    fault::FailAll(fault::Point::XmsReallocate, true);
    std::vector<uint8_t> more = Pattern(3100, 99);  // reaches the capacity
    uint32_t blocks = platform::HostXmsBlocksInUse();
    EXPECT_EQ(Write(s, more), 3100);
    fault::FailAll(fault::Point::XmsReallocate, false);
    EXPECT_EQ(table->slots[s].inXms, 0);
    EXPECT_EQ(platform::HostXmsBlocksInUse(), blocks - 1);
    // The new bytes cover the whole earlier contents, and of the 5000 bytes of the older file none
    // may remain behind them.
    EXPECT_EQ(ReadBytes(dir.File(name)), more);
    EXPECT_EQ(table->Length(s), 3100);
    EXPECT_EQ(table->Seek(s, 0, 1), 3100);  // disk-backed at the same position
  }
  // A spill keeps the bytes written before it: a short write after the first part.
  int16_t s = Scratch("keep.tmp");
  // These 1000 bytes fit the first KB; 30 more make 1030, which asks for a growth and so causes
  // the spill. The write is at the end, so the file on disk must hold both parts in order.
  ASSERT_EQ(Write(s, Pattern(1000, 4)), 1000);
  fault::FailAll(fault::Point::XmsReallocate, true);
  EXPECT_EQ(Write(s, Pattern(30, 8)), 30);
  fault::FailAll(fault::Point::XmsReallocate, false);
  std::vector<uint8_t> expected = Pattern(1000, 4);
  std::vector<uint8_t> tail = Pattern(30, 8);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadBytes(dir.File("keep.tmp")), expected);
  // Once spilled, a scratch file has a disk file of its own, and teardown deletes it. One that
  // stayed in its block leaves the disk alone.
  table->~FileTable();
  EXPECT_FALSE(FileExists(dir.File("spill1500.tmp")));
}

// A block holds at most 65,535 KB: a scratch file whose next write would need more moves
// to disk, as when the driver refuses to grow it.
TEST_F(FileTableXmsTest, AScratchFileOutgrowingTheLargestBlockMovesToDisk) {
  // The driver gets more memory than one block can take, so the limit met here is that of the
  // block and not of the driver.
  platform::HostXmsConfigure(true, 70000, 48);
  int16_t s = Scratch("huge.tmp");
  constexpr int32_t Fullest = 65535L * 1024 - 1;  // the most a block of 65,535 KB holds
  std::vector<uint8_t> piece = Pattern(65534);
  // 67,107,839 bytes go out as 1024 pieces of 65,534 and a last one of 1023. A full piece returns
  // -2 as a signed word, which stays distinct from the failure value -1.
  for (int32_t at = 0; at < Fullest; at += 65534) {
    piece.resize(static_cast<size_t>(std::min<int32_t>(65534, Fullest - at)));
    ASSERT_EQ(Write(s, piece), static_cast<int16_t>(piece.size()));
  }
  ASSERT_EQ(table->slots[s].inXms, 1);
  ASSERT_EQ(Block(s).size(), 65535u * 1024);
  // Two more bytes would end at 65,535 x 1024 + 1, beyond what the largest block holds.
  EXPECT_EQ(Write(s, {7, 8}), 2);
  EXPECT_EQ(table->slots[s].inXms, 0);
  EXPECT_EQ(platform::HostXmsBlocksInUse(), 0u);
  EXPECT_EQ(table->Length(s), Fullest + 2);
  std::vector<uint8_t> end(3);
  // The three bytes read straddle the spill: the last one copied out of the block, then the two
  // written after it.
  ASSERT_EQ(table->Seek(s, Fullest - 1, 0), Fullest - 1);
  ASSERT_EQ(ReadInto(s, end), 3);
  EXPECT_EQ(end, (std::vector<uint8_t>{piece.back(), 7, 8}));
}

TEST_F(FileTableXmsTest, FilesTooLargeForOneBlockStayOnDisk) {
  std::string big = dir.File("big.bin");
  WriteBytes(big, {});
  // A file of 65535 x 1024 bytes would need 65,536 KB by the rule length / 1024 + 1, one more than
  // a block can have. With one byte less it needs exactly 65,535, which is also all the driver is
  // given below.
  ASSERT_EQ(truncate(big.c_str(), 65535L * 1024), 0);  // sparse
  int16_t s = table->Open(FarName(big), ReadOnlyBinary);
  ASSERT_GE(s, 0);
  EXPECT_EQ(table->slots[s].inXms, 0);
  EXPECT_EQ(table->Length(s), 65535L * 1024);
  ASSERT_EQ(truncate(big.c_str(), 65535L * 1024 - 1), 0);
  platform::HostXmsConfigure(true, 65535, 48);
  int16_t t = table->Open(FarName(big), ReadOnlyBinary);
  EXPECT_EQ(table->slots[t].inXms, 1);
}

TEST_F(FileTableXmsTest, PlaybackFromExtendedMemoryReadsNothingFromDisk) {
  int16_t s = Load("f.bin", Pattern(5000));
  // Counted after Load, because loading itself reads the disk. The five reads then take the 5000
  // bytes exactly to the end.
  uint32_t reads = platform::HostDosReadCalls();
  std::vector<uint8_t> part(1000);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadInto(s, part), 1000);
  EXPECT_EQ(platform::HostDosReadCalls(), reads);
}

// Every raise point: the failure injected, the code raised, and what remains when a
// handler lets the raiser carry on.
int handled;
// It returns to the raiser, which is what lets the code after a raise run. The registry takes a
// plain function, so the count is kept at namespace scope.
void Handler() { ++handled; }

// One row per raise point. Both functions take the base fixture because the derived one is defined
// further down, and cast it back; that holds because only FileTableRaiseTest runs the rows.
struct RaiseCase {
  const char* name;
  // Serves both as the exit status when no handler is set and as the code the handler is
  // registered under.
  int code;
  // Runs the operation with the failure armed; returns its result.
  int (*run)(FileTableXmsTest& t);
  // Checks what remains after the handler returned.
  void (*after)(FileTableXmsTest& t);
};

}  // namespace

// Makes the protected helpers of the fixture public, so that the functions in the table can call
// them. A test opens its first file in slot 0, which is where the checks look.
class FileTableRaiseTest : public FileTableXmsTest, public ::testing::WithParamInterface<int> {
 public:
  int16_t LoadFile(const std::vector<uint8_t>& b) { return Load("r.bin", b); }
  int16_t NewScratch() { return Scratch("r.tmp"); }
  int16_t WriteBytesTo(int16_t s, std::vector<uint8_t> b) { return Write(s, std::move(b)); }
  int16_t ReadFrom(int16_t s, std::vector<uint8_t>& out) { return ReadInto(s, out); }
  FileTable& Table() { return *table; }
  std::string Path(const std::string& n) { return dir.File(n); }
};

namespace {

// Fails the n-th call of p after this one. Rows prepare their file first and arm last, so that the
// preparation does not use up the failure.
void Arm(fault::Point p, uint32_t n = 1) { fault::FailCall(p, n); }

const RaiseCase raiseCases[] = {
    {"load: no staging buffer", 3,
     [](FileTableXmsTest& t) {
       Arm(fault::Point::FarAlloc);
       return int{static_cast<FileTableRaiseTest&>(t).LoadFile(Pattern(3000))};
     },
     [](FileTableXmsTest& t) {
       EXPECT_TRUE(IsFree(static_cast<FileTableRaiseTest&>(t).Table().slots[0]));
       EXPECT_EQ(platform::HostXmsBlocksInUse(), 0u);
     }},
    {"load: a move fails", 3,
     [](FileTableXmsTest& t) {
       // 3000 bytes are loaded in three moves, so the second fails when one piece is already
       // stored; the block must be given back all the same.
       Arm(fault::Point::XmsMove, 2);
       return int{static_cast<FileTableRaiseTest&>(t).LoadFile(Pattern(3000))};
     },
     [](FileTableXmsTest& t) {
       EXPECT_TRUE(IsFree(static_cast<FileTableRaiseTest&>(t).Table().slots[0]));
       EXPECT_EQ(platform::HostXmsBlocksInUse(), 0u);
     }},
    {"load: a read fails", 3,
     [](FileTableXmsTest& t) {
       Arm(fault::Point::FileRead, 2);
       return int{static_cast<FileTableRaiseTest&>(t).LoadFile(Pattern(3000))};
     },
     [](FileTableXmsTest& t) {
       EXPECT_TRUE(IsFree(static_cast<FileTableRaiseTest&>(t).Table().slots[0]));
       EXPECT_EQ(platform::HostXmsBlocksInUse(), 0u);
     }},
    {"read: the move fails", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       int16_t s = r.LoadFile(Pattern(100));
       std::vector<uint8_t> out(10);
       Arm(fault::Point::XmsMove);
       return int{r.ReadFrom(s, out)};
     },
     [](FileTableXmsTest& t) {
       EXPECT_EQ(static_cast<FileTableRaiseTest&>(t).Table().slots[0].position, 0);
     }},
    {"read: no buffer for an odd count", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       int16_t s = r.LoadFile(Pattern(100));
       // An odd count needs a buffer of its own, so a failed allocation shows here. The even count
       // in the row above gets as far as the move.
       std::vector<uint8_t> out(11);
       Arm(fault::Point::FarAlloc);
       return int{r.ReadFrom(s, out)};
     },
     [](FileTableXmsTest& t) {
       EXPECT_EQ(static_cast<FileTableRaiseTest&>(t).Table().slots[0].position, 0);
     }},
    {"close: the block cannot be freed", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       int16_t s = r.LoadFile(Pattern(100));
       Arm(fault::Point::XmsFree);
       return int{r.Table().Close(s)};
     },
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       EXPECT_FALSE(IsFree(r.Table().slots[0]));
       // The failure was for one call only, so the slot kept in use can now be closed properly.
       EXPECT_EQ(r.Table().Close(0), 0);  // a later close tries again
     }},
    {"write: the move fails", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       int16_t s = r.NewScratch();
       Arm(fault::Point::XmsMove);
       return int{r.WriteBytesTo(s, Pattern(10))};
     },
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       EXPECT_EQ(r.Table().slots[0].length, 0);
       EXPECT_EQ(r.Table().slots[0].position, 0);
     }},
    {"write: no buffer for an odd count", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       int16_t s = r.NewScratch();
       Arm(fault::Point::FarAlloc);
       return int{r.WriteBytesTo(s, Pattern(11))};
     },
     [](FileTableXmsTest& t) {
       EXPECT_EQ(static_cast<FileTableRaiseTest&>(t).Table().slots[0].length, 0);
     }},
    {"spill: no transfer buffer", 1,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       int16_t s = r.NewScratch();
       r.WriteBytesTo(s, Pattern(600));
       fault::FailAll(fault::Point::XmsReallocate, true);
       Arm(fault::Point::FarAlloc);
       // 600 + 600 bytes pass the 1 KB block, the refused growth starts a spill, and the spill
       // finds no buffer. The same sizes serve the other spill rows.
       return int{r.WriteBytesTo(s, Pattern(600))};
     },
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       const FileSlot& s = r.Table().slots[0];
       // The block remains the file's storage with its first 600 bytes, even though the disk file
       // has already been opened.
       EXPECT_EQ(s.inXms, 1);
       EXPECT_NE(s.dosHandle, -1);  // the disk file stays open
       EXPECT_EQ(s.length, 600);
     }},
    {"spill: a move out of the block fails", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       int16_t s = r.NewScratch();
       r.WriteBytesTo(s, Pattern(600));
       fault::FailAll(fault::Point::XmsReallocate, true);
       Arm(fault::Point::XmsMove);
       return int{r.WriteBytesTo(s, Pattern(600))};
     },
     [](FileTableXmsTest& t) {
       EXPECT_EQ(static_cast<FileTableRaiseTest&>(t).Table().slots[0].inXms, 1);
     }},
    {"spill: the block cannot be freed", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       int16_t s = r.NewScratch();
       r.WriteBytesTo(s, Pattern(600));
       fault::FailAll(fault::Point::XmsReallocate, true);
       Arm(fault::Point::XmsFree);
       // Seed 5 makes the second 600 bytes differ from the first, so the check of the disk file
       // can tell which of them arrived.
       return int{r.WriteBytesTo(s, Pattern(600, 5))};
     },
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       EXPECT_EQ(r.Table().slots[0].inXms, 0);               // disk-backed, with the whole contents
       EXPECT_EQ(ReadBytes(r.Path("r.tmp")), Pattern(600));  // the caller's bytes not written
     }},
    {"spill: the disk file can be neither opened nor created", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       // The folder does not exist, yet opening succeeds, because a scratch file in extended
       // memory touches the disk only when it spills.
       int16_t s = r.Table().Open(FarName(r.Path("missing/r.tmp")), ScratchMode);
       r.WriteBytesTo(s, Pattern(600));
       fault::FailAll(fault::Point::XmsReallocate, true);
       return int{r.WriteBytesTo(s, Pattern(600))};
     },
     [](FileTableXmsTest& t) {
       const FileSlot& s = static_cast<FileTableRaiseTest&>(t).Table().slots[0];
       EXPECT_EQ(s.inXms, 1);
       EXPECT_EQ(s.dosHandle, -1);
     }},
    {"teardown: a scratch block cannot be freed", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       r.NewScratch();
       Arm(fault::Point::XmsFree);
       r.Table().~FileTable();
       // A destructor has no result, so -1 stands in for the value that the shared check expects
       // of each row.
       return -1;
     },
     [](FileTableXmsTest&) { EXPECT_EQ(platform::HostXmsBlocksInUse(), 1u); }},
    {"teardown: a scratch file cannot be deleted", 3,
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       r.Table().xmsPresent = 0;  // scratch files on disk
       r.Table().Open(FarName(r.Path("one.tmp")), ScratchMode);
       r.Table().Open(FarName(r.Path("two.tmp")), ScratchMode);
       // Only the first deletion fails. That two.tmp survives as well shows that teardown stopped
       // there.
       Arm(fault::Point::FileDelete);
       r.Table().~FileTable();
       return -1;
     },
     [](FileTableXmsTest& t) {
       auto& r = static_cast<FileTableRaiseTest&>(t);
       EXPECT_TRUE(FileExists(r.Path("one.tmp")));
       EXPECT_TRUE(FileExists(r.Path("two.tmp")));  // the slots after it are not handled
     }},
};

}  // namespace

TEST_P(FileTableRaiseTest, EndsTheProgramWithTheCodeWhenNoHandlerIsSet) {
  const RaiseCase& c = raiseCases[GetParam()];
  SCOPED_TRACE(c.name);
  // The death test runs the operation in a child process, so the exit and the armed failure do not
  // reach this one.
  EXPECT_EXIT(c.run(*this), ::testing::ExitedWithCode(c.code), "");
}

TEST_P(FileTableRaiseTest, LeavesTheSlotAsStatedWhenAHandlerReturns) {
  const RaiseCase& c = raiseCases[GetParam()];
  SCOPED_TRACE(c.name);
  handled = 0;
  Registry().SetHandler(static_cast<int16_t>(c.code), Handler);
  int result = c.run(*this);
  // Failures armed with FailAll are still in force after run; they must be off before the checks
  // in c.after close or read files. The handler is removed too, as the exit test needs the code
  // without one.
  fault::Reset();
  Registry().SetHandler(static_cast<int16_t>(c.code), nullptr);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(handled, 1);
  c.after(*this);
}

// The parameter is an index into raiseCases, so a new row gets both tests without further changes.
INSTANTIATE_TEST_SUITE_P(EveryRaisePoint, FileTableRaiseTest,
                         ::testing::Range(0, static_cast<int>(std::size(raiseCases))));
