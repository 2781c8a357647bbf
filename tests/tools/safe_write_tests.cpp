// The safe writer of the files the programs make (lib/safe_write), on real files: what it
// replaces, what it writes into, what it refuses, and that nothing is left half-made.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/safe_write/safe_write.h"
#include "tests/test_support.h"

namespace {

// Differs in length and value from the few bytes the tests put in place first, so comparing with
// it tells a replaced file from an untouched one.
const std::vector<uint8_t> New(1000, 0x5A);

// Tests that need mknod, chown to another user or mount skip themselves when this is false.
bool Root() { return geteuid() == 0; }

// The names in dir, but . and ..
std::vector<std::string> Names(const std::string& dir) {
  // Hidden names are kept, so a temporary file left behind shows up. A folder that cannot be
  // opened gives an empty list, and the order is readdir's, so a caller expecting several names
  // sorts or counts them.
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = d != nullptr ? readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (d != nullptr) closedir(d);
  return names;
}

// Describes a link itself, not its target. If lstat fails the zeroed struct remains, whose mode
// matches no file type.
struct stat Lstat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

TEST(SafeWrite, ReplacesAFileKeepingItsModeAndLeavesNothingBeside) {
  TempDir dir;
  const std::string out = dir.File("vkr.lib");
  WriteBytes(out, {1, 2, 3});
  chmod(out.c_str(), 0600);
  // The returned lib::Error is true on failure, so ASSERT_FALSE demands success.
  ASSERT_FALSE(safe_write::WriteFile(out, New, "test"));
  EXPECT_EQ(ReadBytes(out), New);
  // The mask drops the file type bits and leaves the permissions with setuid, setgid and sticky.
  EXPECT_EQ(Lstat(out).st_mode & 07777, 0600u);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"vkr.lib"});
}

TEST(SafeWrite, MakesTheFoldersOfANewFile) {
  TempDir dir;
  const std::string out = dir.File("mine/gameres/vkr.lib");
  // Neither mine nor gameres exists yet: the check must accept a path whose folders are still to
  // be made.
  ASSERT_FALSE(safe_write::CheckOutput(out));
  ASSERT_FALSE(safe_write::WriteFile(out, New, "test"));
  EXPECT_EQ(ReadBytes(out), New);
}

TEST(SafeWrite, FollowsALinkToTheFileItNames) {
  TempDir dir;
  mkdir(dir.File("real").c_str(), 0755);
  WriteBytes(dir.File("real/vkr.lib"), {1});
  // A relative target is resolved from the link's own folder, not from the current directory.
  ASSERT_EQ(symlink("real/vkr.lib", dir.File("link").c_str()), 0);
  ASSERT_FALSE(safe_write::WriteFile(dir.File("link"), New, "test"));
  EXPECT_TRUE(S_ISLNK(Lstat(dir.File("link")).st_mode));
  EXPECT_EQ(ReadBytes(dir.File("real/vkr.lib")), New);
  EXPECT_EQ(Names(dir.File("real")), std::vector<std::string>{"vkr.lib"});
}

TEST(SafeWrite, WritesIntoAFifoAsIntoStandardOutput) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the write, so that the write finds a reader, and a writer that replaced
  // the FIFO leaves it without one (read at once as empty) rather than waiting for ever.
  // The bytes fit in the pipe's buffer.
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // Kept rather than asserted at once, so that the descriptor is closed before a failure can leave
  // the test.
  const lib::Error e = safe_write::WriteFile(fifo, New, "test");
  std::vector<uint8_t> got;
  uint8_t buffer[4096];
  // The writer has returned by now, so the bytes are already in the pipe; the loop ends on 0 (no
  // writer left) or on -1.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    got.insert(got.end(), buffer, buffer + n);
  close(fd);
  ASSERT_FALSE(e) << e.message;
  EXPECT_EQ(got, New);
  EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
}

TEST(SafeWrite, WritesIntoACharacterDeviceWithoutReplacingIt) {
  if (!Root()) GTEST_SKIP() << "mknod needs root";
  TempDir dir;
  const std::string null = dir.File("null");
  // Major 1, minor 3 is Linux's null device, which keeps no data, so the checks look at the node's
  // type and number instead of its contents.
  ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_FALSE(safe_write::WriteFile(null, New, "test"));
  const struct stat st = Lstat(null);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"null"});
}

TEST(SafeWrite, KeepsTheOwnerOfTheFileItReplaces) {
  if (!Root()) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir dir;
  const std::string out = dir.File("vkr.lib");
  WriteBytes(out, {1});
  // Ids unlike root's 0, so a replacement left with the ids of the process that made it would
  // show. chown needs no account behind the numbers.
  ASSERT_EQ(chown(out.c_str(), 12345, 23456), 0);
  chmod(out.c_str(), 0640);
  ASSERT_FALSE(safe_write::WriteFile(out, New, "test"));
  const struct stat st = Lstat(out);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(out), New);
}

TEST(SafeWrite, RefusesWhatItMustNotReplaceBeforeMakingAnything) {
  TempDir dir;
  mkdir(dir.File("folder").c_str(), 0755);
  WriteBytes(dir.File("file"), {1});
  // A pseudo-terminal gives the test a terminal even when it runs without one. Both ends stay open
  // through the loop, since the name in terminal lasts only as long as the pair.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string terminal = ttyname(slave);
  const struct {
    std::string path, reason;
  } cases[] = {
      {dir.File("a/b/c/"), "Is a directory"},
      {dir.File("folder"), "Is a directory"},
      {dir.File("file/vkr.lib"), "Not a directory"},
      {terminal, "is a terminal"},
  };
  for (const auto& c : cases) {
    // Both calls must refuse with the same reason, so a caller can learn it from CheckOutput
    // before doing the work.
    for (const lib::Error& e :
         {safe_write::CheckOutput(c.path), safe_write::WriteFile(c.path, New, "test")}) {
      EXPECT_EQ(e.status, lib::StatusFailed) << c.path;
      EXPECT_NE(e.message.find(c.reason), std::string::npos) << c.path << ": " << e.message;
    }
  }
  close(master);
  close(slave);
  const std::vector<std::string> left = Names(dir.path());
  EXPECT_EQ(left.size(), 2u);  // the folder and the file, and no a/
  // The file that one case used as a folder keeps its single byte.
  EXPECT_EQ(ReadBytes(dir.File("file")), std::vector<uint8_t>{1});
}

TEST(SafeWrite, RemovesWhatAKilledRunLeftButNothingOfARunningOne) {
  TempDir dir;
  // Zero-filled and passed one byte short, so the name ends in a null even if it is cut off.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string h = host;
  // '-' separates the fields of a temporary name and '/' cannot stand in a file name, so my-pc
  // becomes my_pc.
  for (char& c : h) c = (c == '-' || c == '/') ? '_' : c;
  // No process has a number above the kernel's largest.
  const std::string gone = ".vkr.lib.test-" + h + "-99999999-abcdef";
  // The parent is normally alive while this test runs, so its number stands for a run still in
  // progress.
  const std::string running = ".vkr.lib.test-" + h + "-" + std::to_string(getppid()) + "-abcdef";
  // A process number from another host says nothing about processes here, so this file must stay
  // although the number is the same as in gone.
  const std::string elsewhere = ".vkr.lib.test-otherhost-99999999-abcdef";
  const std::string otherProgram = ".vkr.lib.flicmake-" + h + "-99999999-abcdef";
  for (const std::string& name : {gone, running, elsewhere, otherProgram}) {
    WriteBytes(dir.File(name), {1});
  }
  // The program name given here matches the one in gone, while otherProgram differs from gone in
  // that field alone.
  ASSERT_FALSE(safe_write::WriteFile(dir.File("vkr.lib"), New, "test"));
  std::vector<std::string> left = Names(dir.path());
  std::sort(left.begin(), left.end());
  // Only gone is missing from the list.
  std::vector<std::string> want = {running, elsewhere, otherProgram, "vkr.lib"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

// A folder of 64 KB: the file does not fit, and what was there stays.
TEST(SafeWrite, AFullDiskLeavesTheOldFileWhole) {
  if (!Root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  const std::string small = dir.File("small");
  mkdir(small.c_str(), 0755);
  // 64 KB holds the three old bytes but not the 200000 new ones.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs here";
  }
  const std::string out = small + "/vkr.lib";
  WriteBytes(out, {1, 2, 3});
  const lib::Error e = safe_write::WriteFile(out, std::vector<uint8_t>(200000, 7), "test");
  // These checks are EXPECT, not ASSERT, so that a failure still reaches the umount below.
  EXPECT_EQ(e.status, lib::StatusFailed);
  EXPECT_NE(e.message.find("nothing was written"), std::string::npos) << e.message;
  EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{1, 2, 3}));
  // The partly written data must not remain under another name either.
  EXPECT_EQ(Names(small), std::vector<std::string>{"vkr.lib"});
  // A mount point cannot be removed with rmdir, so this comes before dir goes out of scope.
  umount(small.c_str());
}

}  // namespace
