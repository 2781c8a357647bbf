// flicview: plays any FLI/FLC file in the player's window, as the player plays its own
// animation (the same reader, pacing and presentation), but with no length check and with
// keys to look at it:
//
//   Space          pause and go on; at the end: play again from the start
//   Right, '.'     pause and show the next frame (at the end: the first again)
//   Left           pause and show the frame before
//   L              looping on and off (at the end: starts again at once)
//   Esc, Q         quit (as does closing the window)
//   F, F11         fullscreen on and off (as is Alt+Enter)
//   Ctrl+F5        the screen as shotNNNN.png in the current folder
//
//   flicview [--loop] [--once] FILE
//     --loop   start with looping on
//     --once   quit after the last frame instead of waiting for a key (for scripts)
//   flicview --help, --version
//
// FILE "-" is standard input. A file that cannot be opened or read, an empty one and one
// that is no FLI/FLC file give one line on stderr, naming the file and the reason, and
// status 1; a wrong command line status 2, with the usage on stderr. Where the reader
// loses a frame or the chunks of one, one line on stderr says which and why, when the
// viewer first reaches it.
//
// The playing, its pacing and its keys are the viewer session's (lib/viewer/view_session.h),
// which the web page's viewer shares; this program is its window: the title shows the state,
// the losses go to stderr, F and F11 switch the window's fullscreen.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "errors/error_registry.h"
#include "lib/animation_file/animation_file.h"
#include "lib/flicinspect/flicinspect.h"
#include "lib/viewer/view_session.h"
#include "platform/dos.h"
#include "platform/host/display.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  if (sdlport::WindowOpen()) SetVideoMode(bios::ModeText);
  std::fprintf(stderr, "flicview: %s\n", message.c_str());
  std::fflush(nullptr);
  EndProgram(1);
}

[[noreturn]] void End(int status) {
  std::fflush(nullptr);
  EndProgram(static_cast<int16_t>(status));
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The window around the session: its title, stderr for the losses, the window's keys.
class WindowShell : public viewer::Shell {
 public:
  explicit WindowShell(const std::string& shownName) : shown_name_(shownName) {}

  bool KeyWaiting() override { return sdlport::KeyWaiting(); }
  // The clock's reading waits for the next hundredth and handles the window's events.
  void Idle() override { dos::GetTime(); }
  void State(const std::string& text) override {
    SDL_Window* window = sdlport::Window();
    if (window != nullptr) SDL_SetWindowTitle(window, ("flicview: " + text).c_str());
  }
  void Tell(const std::string& text) override {
    std::fprintf(stderr, "flicview: %s: %s\n", shown_name_.c_str(), text.c_str());
  }
  void ToggleFullscreen() override { sdlport::ToggleFullscreen(); }

 private:
  std::string shown_name_;  // in messages
};

// Opens the file and reads its header as the player does, without its length check, finds
// what the reader will lose of it, and plays it until a key or the end of --once.
void View(const std::string& path, bool loop, bool once) {
  const std::string shownName = ShownName(path);
  AnimationFile file;
  std::string error;
  if (!file.Open(path, &error)) Fail(shownName + ": " + error);
  std::vector<uint8_t> bytes;
  if (!file.ReadAll(&bytes)) Fail(shownName + ": read error");
  std::vector<flicinspect::Loss> losses =
      flicinspect::Analyse(bytes, {},
                           file.InExtendedMemory() ? flicinspect::Holding::ExtendedMemory
                                                   : flicinspect::Holding::Disk)
          .losses;
  bytes = std::vector<uint8_t>();
  WindowShell window(shownName);
  viewer::Options options;
  options.loop = loop;
  options.once = once;
  viewer::Session session(window, file, BaseName(shownName), std::move(losses), options);
  SetVideoMode(bios::ModeVga256);
  if (session.Run() == viewer::Session::End::Failed) Fail(shownName + ": " + session.failure());
}

void PrintUsage(std::FILE* to) {
  std::fputs(
      "usage: flicview [--loop] [--once] FILE\n"
      "       flicview --help | --version\n"
      "Plays an FLI/FLC file as the player does (FILE - is standard input). Keys: Space\n"
      "pause (at the end: again), Right or '.' next frame, Left the frame before, L loop\n"
      "on/off, Esc or Q quit, F, F11 or Alt+Enter fullscreen, Ctrl+F5 screenshot. --loop\n"
      "starts with looping on; --once quits after the last frame. Frames or chunks that\n"
      "the reader loses are told on stderr. Status: 0 done, 1 the file cannot be read or\n"
      "is no FLI/FLC file, 2 a wrong command line.\n",
      to);
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "flicview: %s\n", message.c_str());
  PrintUsage(stderr);
  End(2);
}

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  bool loop = false, once = false, haveFile = false, optionsEnd = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      if (haveFile) UsageError("one FILE only, not also " + a);
      path = a;
      haveFile = true;
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "-h" || a == "--help") {
      PrintUsage(stdout);
      End(0);
    } else if (a == "--version") {
      std::printf("flicview %s\n", TOOL_VERSION);
      End(0);
    } else if (a == "--loop") {
      loop = true;
    } else if (a == "--once") {
      once = true;
    } else {
      UsageError("unknown option " + a);
    }
  }
  if (!haveFile) UsageError("no FILE given");
  Files().DetectXms();
  View(path, loop, once);
  SetVideoMode(bios::ModeText);
  End(0);
}
