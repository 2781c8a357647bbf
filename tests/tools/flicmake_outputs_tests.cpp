// flicmake's output: what it refuses to write before the work begins (a folder, a
// terminal, a name that promises a picture or a video, a length the readers do not take),
// what a run killed outright left beside the output (removed), and a signal that comes once
// the file is in place (the run has succeeded).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/authoring_support.h"

namespace {

using authoring::Quote;
using authoring::Shell;

class FlicmakeOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two pictures of 32 x 20.
    WriteBytes(dir_.File("a.png"),
               authoring::MakePng(32, 20, 0, 8, std::vector<uint8_t>(640, 9), {}));
    WriteBytes(dir_.File("b.png"),
               authoring::MakePng(32, 20, 0, 8, std::vector<uint8_t>(640, 200), {}));
  }
  authoring::Run Flicmake(const std::string& args) {
    return Shell("cd " + Quote(dir_.path()) + " && '" BIN_DIR "/flicmake' " + args);
  }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.File(folder))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir_;
};

// One line naming the output and the reason, the usage after a wrong command line, and
// nothing made: no file, no folder on the way.
TEST_F(FlicmakeOutputs, RefusesWhatItCannotWriteBeforeTheWork) {
  const struct {
    const char* name;
    std::string args;
    int status;
    std::string message;  // the first line
  } cases[] = {
      {"FolderName", "-o made/on/the/way/ a.png b.png", 1,
       "flicmake: made/on/the/way/: Is a directory"},
      {"Gif", "-o made/x.gif a.png b.png", 2,
       "flicmake: made/x.gif: the file made is an FLC or FLI animation, not GIF (name it .flc "
       "or .fli, or gameres/vkr.lib)"},
      {"Mp4", "-o made/clip.MP4 a.png b.png", 2,
       "flicmake: made/clip.MP4: the file made is an FLC or FLI animation, not MP4"},
      {"Png", "-o made/x.png a.png b.png", 2, "flicmake: made/x.png: the file made is"},
      {"FitLongerThanTheReadersTake", "--fit 2147483648 -o made/x.flc a.png b.png", 2,
       "flicmake: --fit takes a number of bytes from 0 to 2,147,483,647, not '2147483648'"},
      {"PaddingLongerThanTheReadersTake", "--pad-to=4294967295 -o made/x.flc a.png b.png", 2,
       "flicmake: --pad-to takes a number of bytes from 0 to 2,147,483,647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const authoring::Run made = Flicmake(c.args);
    EXPECT_EQ(made.status, c.status) << made.out;
    EXPECT_EQ(made.out.rfind(c.message, 0), 0u) << made.out;
    EXPECT_EQ(std::count(made.out.begin(), made.out.end(), '\n'), c.status == 2 ? 3 : 1)
        << made.out;
    EXPECT_FALSE(FileExists(dir_.File("made")));
  }
}

// Binary data is not sent to a terminal: one line, status 1, before any work (no progress
// line on the terminal, which script's is).
TEST_F(FlicmakeOutputs, RefusesATerminalForStandardOutput) {
  const authoring::Run made =
      Shell("cd " + Quote(dir_.path()) +
            " && script -qec \"'" BIN_DIR "/flicmake' -o - a.png b.png\" /dev/null");
  EXPECT_EQ(made.status, 1) << made.out;
  EXPECT_EQ(made.out,
            "flicmake: standard output: is a terminal: the output is binary (write it to a file or "
            "a pipe)\r\n");
}

// What flicmake says on standard output (its summary, --help, --version) that cannot be
// written is a failure, told on standard error, as for every program.
TEST_F(FlicmakeOutputs, ALostStandardOutputIsAFailure) {
  for (const std::string args : {"-o x.flc a.png b.png", "--help", "--version"}) {
    for (const auto& [to, reason] :
         {std::pair<std::string, std::string>{">/dev/full", "No space left on device"},
          {">&-", "Bad file descriptor"}}) {
      SCOPED_TRACE(args + " " + to);
      const CommandResult lost =
          RunCommand("cd " + Quote(dir_.path()) + " && '" BIN_DIR "/flicmake' " + args +
                     " </dev/null 2>&1 " + to);
      EXPECT_EQ(lost.status, 1);
      EXPECT_EQ(lost.out, "flicmake: standard output: " + reason + "\n");
    }
  }
}

// A temporary file left beside the output by a run killed outright (SIGKILL) is removed by
// the next run that writes it.
TEST_F(FlicmakeOutputs, RemovesWhatAKilledRunLeft) {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string h = host;
  for (char& c : h) c = (c == '-' || c == '/') ? '_' : c;
  std::filesystem::create_directories(dir_.File("game/gameres"));
  // (no process has a number above the kernel's largest)
  WriteBytes(dir_.File("game/gameres/.vkr.lib.flicmake-" + h + "-99999999-abcdef"), {1, 2, 3});
  const authoring::Run made = Flicmake("-q -o game/gameres/vkr.lib a.png b.png");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(Names("game/gameres"), std::vector<std::string>{"vkr.lib"});
}

// Once the file is in place the run has succeeded: a SIGINT while flicmake still writes
// its report (here held up by a pipe nobody reads yet) ends it with status 0.
TEST_F(FlicmakeOutputs, ASignalOnceTheFileIsInPlaceEndsTheRunWithSuccess) {
  // 20,000 frames of one pixel: a report of one line a frame, far more than a pipe holds.
  std::vector<uint8_t> indices(20000);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 7);
  WriteBytes(dir_.File("frames.raw"), indices);
  WriteBytes(dir_.File("palette.raw"), std::vector<uint8_t>(768, 30));
  const std::string out = dir_.File("out.flc");
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(report[1], 1);
    close(report[0]);
    close(report[1]);
    const std::string raw = dir_.File("frames.raw"), palette = dir_.File("palette.raw");
    execl(BIN_DIR "/flicmake", "flicmake", "-v", "--raw", "1x1", "--palette", palette.c_str(), "-o",
          out.c_str(), raw.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(report[1]);
  // The file appears only when complete (it is renamed into place).
  for (int wait = 0; wait < 6000 && !FileExists(out); ++wait) usleep(20000);
  ASSERT_TRUE(FileExists(out));
  kill(child, SIGINT);
  // It ends at once, its report cut short (a run that went on would wait for the pipe).
  int status = 0;
  pid_t ended = 0;
  for (int wait = 0; wait < 1500 && ended == 0; ++wait) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(20000);
  }
  const bool atOnce = ended != 0;
  char buffer[65536];
  while (read(report[0], buffer, sizeof buffer) > 0) {
  }
  close(report[0]);
  if (ended == 0) ended = waitpid(child, &status, 0);
  EXPECT_TRUE(atOnce) << "still running 30 s after the signal, its report waiting for the pipe";
  ASSERT_EQ(ended, child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_EQ(authoring::DumpedFrames(out).size(), 20000u);
}

}  // namespace
