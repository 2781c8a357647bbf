// How the program ends: the file table's teardown, then the registry's, each once, and
// the exit status. Each case runs in a child process so the status is the real one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "platform/hosted/xms_host.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "tests/test_support.h"

namespace {

// Starts the program and opens scratch files (on disk: there is no XMS driver) named in
// the folder; returns nothing, ends through the given path.
void OpenScratchFiles(const TempDir& dir, std::initializer_list<const char*> names) {
  StartProgram();
  for (const char* n : names) {
    std::string path = dir.File(n);
    if (Files().Open(FarName(path), ScratchMode) < 0) std::_Exit(100);
  }
}

TEST(LifecycleDeathTest, ANormalEndDeletesScratchFilesAndExitsWithTheStatus) {
  TempDir dir;
  EXPECT_EXIT(
      {
        OpenScratchFiles(dir, {"a.tmp", "b.tmp"});
        EndProgram(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(FileExists(dir.File("a.tmp")));
  EXPECT_FALSE(FileExists(dir.File("b.tmp")));
  EXPECT_EXIT(EndProgram(300), ::testing::ExitedWithCode(300 & 0xFF), "");
}

TEST(LifecycleDeathTest, ARaiseEndsTheProgramThroughTheTeardown) {
  TempDir dir;
  EXPECT_EXIT(
      {
        OpenScratchFiles(dir, {"a.tmp"});
        Registry().Raise(ExtendedMemoryError);
        std::_Exit(99);  // not reached
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_FALSE(FileExists(dir.File("a.tmp")));
}

// A DOS XMS driver keeps a block until the machine restarts when the program that holds
// it ends without freeing it: a raise during playback must not leave the animation's.
TEST(LifecycleDeathTest, ARaiseFreesTheBlocksOfFilesHeldInExtendedMemory) {
  TempDir dir;
  WriteBytes(dir.File("a.lib"), std::vector<uint8_t>(3000, 7));
  WriteBytes(dir.File("b.lib"), std::vector<uint8_t>(10, 7));
  EXPECT_EXIT(
      {
        StartProgram();
        platform::HostXmsConfigure(true, platform::HostXmsDefaultKb,
                                   platform::HostXmsDefaultHandles);
        Files().DetectXms();
        for (const char* name : {"a.lib", "b.lib"}) {
          const int16_t slot = Files().Open(FarName(dir.File(name)), ReadOnlyBinary);
          if (slot < 0 || Files().slots[slot].inXms != 1) std::_Exit(100);
        }
        Files().Open(FarName(dir.File("s.tmp")), ScratchMode);
        std::atexit([] {
          if (platform::HostXmsBlocksInUse() != 0) std::_Exit(101);
        });
        Registry().Raise(ExtendedMemoryError);
        std::_Exit(99);  // not reached
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(LifecycleDeathTest, ARaiseDuringTheTeardownEndsItWithThatCodeOnce) {
  TempDir dir;
  EXPECT_EXIT(
      {
        OpenScratchFiles(dir, {"first.tmp", "second.tmp"});
        std::remove(dir.File("first.tmp").c_str());  // its delete will fail
        EndProgram(0);
      },
      ::testing::ExitedWithCode(3), "");
  // The teardown stopped at the failing slot and did not run again.
  EXPECT_TRUE(FileExists(dir.File("second.tmp")));
}

}  // namespace
