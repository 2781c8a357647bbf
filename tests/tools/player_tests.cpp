// The real host player, headless, on the sample animation: what it shows, in what order,
// and how it ends. The display capture (VGA_CAPTURE) records every mode set, picture
// and key.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

struct PlayerRun {
  int status;
  std::vector<std::vector<std::string>> events;  // each capture line split into words
};

// Runs build/bin/vgaplayer in folder with the given extra environment.
PlayerRun RunPlayer(const std::string& folder, const std::string& env) {
  TempDir scratch;
  std::string capture = scratch.File("capture.txt");
  std::string cmd = "cd '" + folder + "' && SDL_VIDEODRIVER=dummy VGA_CAPTURE='" + capture + "' " +
                    env + " timeout 120 " BIN_DIR "/vgaplayer </dev/null";
  int raw = std::system(cmd.c_str());
  PlayerRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}};
  std::ifstream in(capture);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    r.events.push_back(w);
  }
  return r;
}

std::string LastFrameHash(const std::string& file) {
  std::string cmd = BIN_DIR "/flicdump '" + file + "'";
  FILE* p = popen(cmd.c_str(), "r");
  std::string last, line;
  char buf[256];
  while (fgets(buf, sizeof buf, p) != nullptr) {
    line = buf;
    if (line.rfind("end ", 0) != 0) last = line;
  }
  pclose(p);
  std::istringstream words(last);
  std::string n, idx;
  words >> n >> idx;
  return idx;
}

const std::string Sample = std::string(SOURCE_DIR) + "/gameres/vkr.lib";

TEST(PlayerEndToEnd, PlaysTheSampleToItsLastFrameAndEndsOnAKey) {
  // The key comes during playback, so it ends the wait after the last frame at once.
  PlayerRun r = RunPlayer(SOURCE_DIR, "VGA_KEYS=300");
  EXPECT_EQ(r.status, 0);
  ASSERT_GE(r.events.size(), 5u);
  EXPECT_EQ(r.events.front(), (std::vector<std::string>{r.events.front()[0], "mode", "13"}));
  EXPECT_EQ(r.events.back(), (std::vector<std::string>{r.events.back()[0], "mode", "3"}));
  const std::vector<std::string>& key = r.events[r.events.size() - 2];
  const std::vector<std::string>& last = r.events[r.events.size() - 3];
  ASSERT_EQ(key.size(), 2u);
  EXPECT_EQ(key[1], "key");
  ASSERT_EQ(last.size(), 4u);
  EXPECT_EQ(last[1], "show");
  EXPECT_EQ(last[2], LastFrameHash(Sample));
  size_t shows = 0;
  for (const auto& e : r.events) shows += e.size() > 1 && e[1] == "show";
  EXPECT_GT(shows, 200u);
}

TEST(PlayerEndToEnd, ACopyOneByteLongerIsRejectedAtOnce) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("gameres"));
  std::vector<uint8_t> bytes = ReadBytes(Sample);
  bytes.push_back(0);
  WriteBytes(dir.File("gameres/vkr.lib"), bytes);
  PlayerRun r = RunPlayer(dir.path(), "");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0][1] + r.events[0][2], "mode13");
  EXPECT_EQ(r.events[1][1] + r.events[1][2], "mode3");
}

// Fault injection (VGA_FAULT, fault::Hit) lives only in the test build of the host
// platform: the programs users run have neither the variable's name nor a symbol of it.
// The scenario's host program is built with the test build, and shows what a hook looks
// like to this check.
TEST(ProgramsAsBuilt, OnlyTestProgramsCarryFaultInjection) {
  const struct {
    const char* program;
    bool hooks;
  } cases[] = {{"vgaplayer", false},
               {"flicview", false},
               {"flicdump", false},
               {"flicmake", false},
               {"dos_scenario_host", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string path = std::string(BIN_DIR) + "/" + c.program;
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty());
    const std::string image(bytes.begin(), bytes.end());
    EXPECT_EQ(image.find("VGA_FAULT") != std::string::npos, c.hooks);
    const CommandResult symbols = RunCommand("nm -C '" + path + "'");
    ASSERT_EQ(symbols.status, 0);
    EXPECT_EQ(symbols.out.find(" fault::") != std::string::npos, c.hooks);
  }
}

}  // namespace
