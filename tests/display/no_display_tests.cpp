// The player and flicview where there is no display to see: with SDL_VIDEODRIVER unset and
// no X or Wayland display reachable, each ends at once with one line on stderr and status
// 2, instead of playing on a driver without a screen and waiting there for a key. The
// programs run with those variables really removed from their environment.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int status;
  std::string err;  // what it wrote on stderr (stdout is sent there too)
  double seconds;
};

Outcome RunWithoutDisplay(const std::string& environment, const std::string& command) {
  const std::string line = "cd '" SOURCE_DIR
                           "' && env -u DISPLAY -u WAYLAND_DISPLAY "
                           "-u SDL_VIDEODRIVER " +
                           environment + " timeout 20 " + command + " </dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  FILE* p = popen(line.c_str(), "r");
  Outcome o{-1, "", 0};
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) o.err += buffer;
  const int raw = pclose(p);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

TEST(NoDisplay, PlayerAndFlicviewEndAtOnceWithOneLineAndStatusTwo) {
  const struct {
    const char* environment;
    const char* command;
    const char* line;  // the start of the one line
  } cases[] = {
      {"", "'" BIN_DIR "/vgaplayer'",
       "vgaplayer: no display: neither DISPLAY nor WAYLAND_DISPLAY is set (to play unseen: "
       "SDL_VIDEODRIVER=dummy with VGA_KEYS"},
      {"", "'" BIN_DIR "/flicview' gameres/vkr.lib",
       "flicview: no display: neither DISPLAY nor WAYLAND_DISPLAY"},
      // A display that is named but not there.
      {"DISPLAY=:97", "'" BIN_DIR "/vgaplayer'",
       "vgaplayer: no display: cannot open the X display :97"},
      {"XDG_RUNTIME_DIR=/nonexistent WAYLAND_DISPLAY=wayland-97",
       "'" BIN_DIR "/flicview' gameres/vkr.lib",
       "flicview: no display: cannot reach the Wayland display wayland-97"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + " " + c.command);
    const Outcome o = RunWithoutDisplay(c.environment, c.command);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind(c.line, 0), 0u) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    EXPECT_LT(o.seconds, 5);
  }
}

}  // namespace
