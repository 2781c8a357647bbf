// DOS file services on the host: names, open modes, reads, writes, seeks and handles,
// on real files in a fresh temporary folder.
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/far.h"
#include "platform/hosted/dos_paths.h"
#include "tests/test_support.h"

namespace {

class DosFiles : public testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return dir_.File(relative); }
  // The same file as the program names it: '\' between the parts.
  std::string DosName(const std::string& relative) const {
    std::string name = dir_.path() + "\\" + relative;
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    return name;
  }

  void MakeFile(const std::string& relative, const std::string& contents) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    WriteBytes(Path(relative), std::vector<uint8_t>(contents.begin(), contents.end()));
  }
  std::string Contents(const std::string& relative) const {
    const std::vector<uint8_t> bytes = ReadBytes(Path(relative));
    return std::string(bytes.begin(), bytes.end());
  }
  bool Exists(const std::string& relative) const { return FileExists(Path(relative)); }

  TempDir dir_;
};

int32_t Position(int16_t handle) { return dos::Seek(handle, 0, 1); }

TEST_F(DosFiles, NamesResolvePartByPartInAnyCase) {
  MakeFile("exact.txt", "");
  MakeFile("GAMERES/VKR.LIB", "");
  MakeFile("Data/sub/File.txt", "");
  MakeFile("both/vkr.lib", "");
  MakeFile("both/VKR.LIB", "");
  MakeFile("twins/aB", "");
  MakeFile("twins/AB", "");

  struct Case {
    const char* name;  // relative to the folder, '\' or '/' between parts
    const char* host;  // what it resolves to
  };
  const Case cases[] = {
      {"exact.txt", "exact.txt"},
      {"gameres\\vkr.lib", "GAMERES/VKR.LIB"},
      {"GAMERES/vkr.LIB", "GAMERES/VKR.LIB"},
      {"gameres\\\\vkr.lib", "GAMERES/VKR.LIB"},
      {"data\\SUB\\file.TXT", "Data/sub/File.txt"},
      {"both\\vkr.lib", "both/vkr.lib"},  // the exact name wins
      {"BOTH\\VKR.LIB", "both/VKR.LIB"},
      {"twins\\ab", "twins/AB"},                // several in other case: the first in byte order
      {"gameres\\new.dat", "GAMERES/new.dat"},  // a new file in the existing folder
      {"missing\\Sub\\VKR.LIB", "missing/Sub/VKR.LIB"},
      {"exact.txt\\vkr.lib", "exact.txt/vkr.lib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::HostPathFromDos(DosName(c.name).c_str()), Path(c.host));
  }

  // The program's own name is relative to the current folder.
  const std::string home = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(platform::HostPathFromDos("gameres\\vkr.lib"), "GAMERES/VKR.LIB");
  EXPECT_EQ(platform::HostPathFromDos("Gameres\\Data.bin"), "GAMERES/Data.bin");
  const int16_t h = dos::Open("gameres\\vkr.lib", 0x8001);
  EXPECT_GE(h, 5);
  EXPECT_EQ(dos::Close(h), 0);
  ASSERT_EQ(chdir(home.c_str()), 0);
}

TEST_F(DosFiles, OpenModes) {
  struct Case {
    uint16_t mode;
    bool existing;  // the file holds "abc" before the open
    bool opens;
    int16_t read;       // result of a 1-byte read
    int16_t write;      // result of a 1-byte write of 'X' after it
    const char* after;  // the file's contents afterwards; null: there is no file
  };
  const Case cases[] = {
      {0x8001, true, true, 1, -1, "abc"},
      {0x0001, true, true, 1, -1, "abc"},
      {0x8002, true, true, -1, 1, "Xbc"},
      {0x8004, true, true, 1, 1, "aXc"},
      {0x8000, true, true, 1, -1, "abc"},  // no access bits: read-only
      {0x8006, true, true, 1, -1, "abc"},  // no single access bit: read-only
      {0x8001, false, false, 0, 0, nullptr},
      {0x8004, false, false, 0, 0, nullptr},
      {0x8104, false, true, 0, 1, "X"},
      {0x8104, true, true, 1, 1, "aXc"},  // an existing file is not truncated
      {0x8102, true, true, -1, 1, "Xbc"},
      {0x8101, true, true, 1, -1, "abc"},
      // A file that the open creates is readable and writable whatever access was asked.
      {0x8101, false, true, 0, 1, "X"},
      {0x8102, false, true, 0, 1, "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode " << c.mode << " existing " << c.existing);
    std::filesystem::remove(Path("f.dat"));
    if (c.existing) MakeFile("f.dat", "abc");
    const int16_t h = dos::Open(DosName("f.dat").c_str(), c.mode);
    if (!c.opens) {
      EXPECT_EQ(h, -1);
      EXPECT_FALSE(Exists("f.dat"));
      continue;
    }
    ASSERT_GE(h, 5);
    uint8_t byte = 0;
    EXPECT_EQ(dos::Read(h, FarFromNear(&byte, 1), 1), c.read);
    byte = 'X';
    EXPECT_EQ(dos::Write(h, FarFromNear(&byte, 1), 1), c.write);
    EXPECT_EQ(dos::Close(h), 0);
    EXPECT_EQ(Contents("f.dat"), c.after);
  }

  // A created file is an ordinary one, readable and writable as the umask allows.
  for (mode_t mask : {mode_t{0}, mode_t{027}}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove(Path("f.dat"));
    const mode_t was = umask(mask);
    const int16_t h = dos::Open(DosName("f.dat").c_str(), 0x8104);
    umask(was);
    ASSERT_GE(h, 5);
    EXPECT_EQ(dos::Close(h), 0);
    struct stat st;
    ASSERT_EQ(stat(Path("f.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  }
}

// Only ordinary files open, as on DOS: a folder, a FIFO (which would hold a blocking
// open up for ever) and a device are refused at once, in every mode.
TEST_F(DosFiles, WhatIsNoOrdinaryFileIsRefused) {
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", Path("device"));
  alarm(20);  // an open that waits on the FIFO fails the test instead of hanging it
  for (const char* name : {"folder", "fifo", "device"}) {
    for (uint16_t mode : {0x8001, 0x8002, 0x8004, 0x8104}) {
      EXPECT_EQ(dos::Open(DosName(name).c_str(), mode), -1) << name << " mode " << std::hex << mode;
    }
  }
  alarm(0);
}

TEST_F(DosFiles, CreateGoesIntoTheFolderOfOtherCase) {
  std::filesystem::create_directory(Path("GAMERES"));
  const int16_t h = dos::Open(DosName("gameres\\Scratch.tmp").c_str(), 0x8104);
  ASSERT_GE(h, 5);
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_TRUE(Exists("GAMERES/Scratch.tmp"));
  EXPECT_FALSE(Exists("gameres"));
}

TEST_F(DosFiles, CountsOfZeroAndAllOnesTransferNothing) {
  MakeFile("f.dat", "0123456789");
  const int16_t h = dos::Open(DosName("f.dat").c_str(), 0x8004);
  ASSERT_GE(h, 5);
  ASSERT_EQ(dos::Seek(h, 3, 0), 3);
  uint8_t buffer[16] = {};  // far smaller than 65535: nothing may touch it
  for (uint16_t count : {uint16_t{0}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(dos::Read(h, FarFromNear(buffer, sizeof buffer), count), 0);
    EXPECT_EQ(dos::Write(h, FarFromNear(buffer, sizeof buffer), count), 0);
    EXPECT_EQ(Position(h), 3);
  }
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_EQ(Contents("f.dat"), "0123456789");
}

TEST_F(DosFiles, LargestTransferFillsTheSixteenBitResult) {
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  MakeFile("big.dat", data);
  FarPtr block = platform::FarAlloc(65534);
  ASSERT_FALSE(FarIsNull(block));

  int16_t h = dos::Open(DosName("big.dat").c_str(), 0x8001);
  ASSERT_GE(h, 5);
  EXPECT_EQ(static_cast<uint16_t>(dos::Read(h, block, 65534)), 65534);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.base), 65534), data.substr(0, 65534));
  EXPECT_EQ(Position(h), 65534);
  EXPECT_EQ(dos::Close(h), 0);

  h = dos::Open(DosName("copy.dat").c_str(), 0x8104);
  ASSERT_GE(h, 5);
  EXPECT_EQ(static_cast<uint16_t>(dos::Write(h, block, 65534)), 65534);
  EXPECT_EQ(dos::FileLength(h), 65534);
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_EQ(Contents("copy.dat"), data.substr(0, 65534));
  platform::FarFree(block);
}

TEST_F(DosFiles, ReadsNearAndAtTheEnd) {
  MakeFile("f.dat", "0123456789");
  const int16_t h = dos::Open(DosName("f.dat").c_str(), 0x8001);
  ASSERT_GE(h, 5);
  char buffer[16] = {};
  FarPtr far = FarFromNear(buffer, sizeof buffer);
  ASSERT_EQ(dos::Seek(h, 6, 0), 6);
  EXPECT_EQ(dos::Read(h, far, 10), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(Position(h), 10);
  EXPECT_EQ(dos::Read(h, far, 10), 0);
  ASSERT_EQ(dos::Seek(h, 5, 2), 15);  // past the end
  EXPECT_EQ(dos::Read(h, far, 1), 0);
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosFiles, Seeks) {
  MakeFile("f.dat", std::string(100, 'x'));
  const int16_t h = dos::Open(DosName("f.dat").c_str(), 0x8001);
  ASSERT_GE(h, 5);
  struct Case {
    int32_t offset;
    int16_t origin;
    int32_t result;  // -1: refused, the position stays at 40
  };
  const Case cases[] = {
      {10, 0, 10},
      {0, 0, 0},
      {150, 0, 150},
      {-1, 0, -1},
      {INT32_MAX, 0, INT32_MAX},
      {INT32_MIN, 0, -1},
      {5, 1, 45},
      {-40, 1, 0},
      {-41, 1, -1},
      {INT32_MAX, 1, -1},  // beyond 2^31 - 1
      {0, 2, 100},
      {-1, 2, 99},
      {20, 2, 120},
      {-100, 2, 0},
      {-101, 2, -1},
      {0, 3, -1},
      {0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " origin " << c.origin);
    ASSERT_EQ(dos::Seek(h, 40, 0), 40);
    EXPECT_EQ(dos::Seek(h, c.offset, c.origin), c.result);
    EXPECT_EQ(Position(h), c.result == -1 ? 40 : c.result);
  }
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosFiles, FileLengthKeepsThePosition) {
  MakeFile("f.dat", std::string(100, 'x'));
  const int16_t h = dos::Open(DosName("f.dat").c_str(), 0x8004);
  ASSERT_GE(h, 5);
  ASSERT_EQ(dos::Seek(h, 7, 0), 7);
  EXPECT_EQ(dos::FileLength(h), 100);
  EXPECT_EQ(Position(h), 7);
  // It follows the file as it grows.
  ASSERT_EQ(dos::Seek(h, 0, 2), 100);
  const char more[] = "grow";
  EXPECT_EQ(dos::Write(h, FarFromNear(const_cast<char*>(more), 4), 4), 4);
  EXPECT_EQ(dos::FileLength(h), 104);
  EXPECT_EQ(Position(h), 104);
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosFiles, TruncateCutsOrGrowsTheFileToThePosition) {
  MakeFile("f.dat", "0123456789");
  int16_t h = dos::Open(DosName("f.dat").c_str(), 0x8004);
  ASSERT_GE(h, 5);
  ASSERT_EQ(dos::Seek(h, 4, 0), 4);
  EXPECT_EQ(dos::Truncate(h), 0);
  EXPECT_EQ(dos::FileLength(h), 4);
  EXPECT_EQ(Position(h), 4);
  ASSERT_EQ(dos::Seek(h, 6, 0), 6);
  EXPECT_EQ(dos::Truncate(h), 0);
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_EQ(Contents("f.dat"), std::string("0123\0\0", 6));

  h = dos::Open(DosName("f.dat").c_str(), 0x8001);
  ASSERT_GE(h, 5);
  ASSERT_EQ(dos::Seek(h, 2, 0), 2);
  EXPECT_EQ(dos::Truncate(h), -1);  // not open for writing
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_EQ(dos::Truncate(h), -1);
  EXPECT_EQ(Contents("f.dat").size(), 6u);
}

TEST_F(DosFiles, Delete) {
  MakeFile("GAMERES/OLD.TMP", "x");
  EXPECT_TRUE(dos::Delete(DosName("gameres\\old.tmp").c_str()));
  EXPECT_FALSE(Exists("GAMERES/OLD.TMP"));
  EXPECT_FALSE(dos::Delete(DosName("gameres\\old.tmp").c_str()));
  EXPECT_FALSE(dos::Delete(DosName("GAMERES").c_str()));  // a folder is not a file
  EXPECT_TRUE(Exists("GAMERES"));
}

TEST_F(DosFiles, HandlesAreReusedLowestFirst) {
  MakeFile("f.dat", "abc");
  const std::string name = DosName("f.dat");
  std::vector<int16_t> open;
  for (;;) {
    const int16_t h = dos::Open(name.c_str(), 0x8001);
    if (h == -1) break;
    ASSERT_GE(h, 5);
    ASSERT_LE(open.size(), 100u) << "the table has no end";
    open.push_back(h);
  }
  // As on DOS once the start-up has raised the count: all but the five standard handles.
  ASSERT_EQ(open.size(), dos::ProcessHandles - 5u);
  for (size_t i = 1; i < open.size(); ++i) EXPECT_GT(open[i], open[i - 1]);

  const int16_t a = open[3];
  const int16_t b = open[7];
  EXPECT_EQ(dos::Close(b), 0);
  EXPECT_EQ(dos::Close(a), 0);
  EXPECT_EQ(dos::Open(name.c_str(), 0x8001), a);
  EXPECT_EQ(dos::Open(name.c_str(), 0x8001), b);
  EXPECT_EQ(dos::Open(name.c_str(), 0x8001), -1);
  for (int16_t h : open) EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosFiles, BadHandlesAreRefused) {
  MakeFile("f.dat", "abc");
  const int16_t closed = dos::Open(DosName("f.dat").c_str(), 0x8004);
  ASSERT_GE(closed, 5);
  ASSERT_EQ(dos::Close(closed), 0);
  uint8_t byte = 0;
  for (int16_t h : {closed, int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{4}, int16_t{104},
                    int16_t{105}, int16_t{INT16_MAX}, int16_t{INT16_MIN}}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(dos::Read(h, FarFromNear(&byte, 1), 1), -1);
    EXPECT_EQ(dos::Write(h, FarFromNear(&byte, 1), 1), -1);
    EXPECT_EQ(dos::Read(h, FarFromNear(&byte, 1), 0), -1);
    EXPECT_EQ(dos::Seek(h, 0, 0), -1);
    EXPECT_EQ(dos::FileLength(h), -1);
    EXPECT_EQ(dos::Close(h), -1);
  }
  EXPECT_EQ(Contents("f.dat"), "abc");
}

using DosFilesDeathTest = DosFiles;

TEST_F(DosFilesDeathTest, ReadBeyondItsBufferStopsTheProgram) {
  MakeFile("f.dat", "0123456789");
  const int16_t h = dos::Open(DosName("f.dat").c_str(), 0x8001);
  ASSERT_GE(h, 5);
  uint8_t buffer[4];
  EXPECT_DEATH(dos::Read(h, FarFromNear(buffer, sizeof buffer), 5), "far fault: Read into");
  EXPECT_DEATH(dos::Write(h, FarFromNear(buffer, sizeof buffer), 5), "far fault: Write from");
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosFilesDeathTest, TerminateEndsWithTheStatusAfterFlushingOutput) {
  const std::string log = Path("log.txt");
  auto writeThenEnd = [&](uint8_t status) {
    FILE* f = std::fopen(log.c_str(), "w");
    std::fputs("pending", f);  // still in the stream's buffer
    dos::Terminate(status);
  };
  EXPECT_EXIT(writeThenEnd(3), testing::ExitedWithCode(3), "");
  EXPECT_EQ(Contents("log.txt"), "pending");
  EXPECT_EXIT(writeThenEnd(255), testing::ExitedWithCode(255), "");
}

}  // namespace
