// flicview: plays any FLI/FLC file in the player's window, as the player plays its own
// animation (the same reader, pacing and presentation), but with no length check and with
// keys to look at it (flicview_session.h, which the web page's viewer shares):
//
//   Space          pause and go on; at the end: play again from the start
//   Right, '.'     pause and show the next frame (at the end: the first again)
//   L              looping on and off (at the end: starts again at once)
//   Esc, Q         quit (as does closing the window)
//   Alt+Enter      fullscreen on and off
//
//   flicview [--loop] [--once] FILE
//     --loop   start with looping on
//     --once   quit after the last frame instead of waiting for a key (for scripts)
//
// Pacing is the player's (flicview_session.h).
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "animation_file.h"
#include "errors/error_registry.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "flicview_session.h"
#include "platform/dos.h"
#include "platform/host/sdl/display.h"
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

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Viewer {
 public:
  Viewer(const std::string& path, bool loop, bool once)
      : path_(path), name_(BaseName(path)), loop_(loop), once_(once) {}
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Opens the file and reads its header as the player does, without its length check.
  void Open() {
    std::string error;
    if (!file_.Open(path_, &error)) Fail(path_ + ": " + error);
    header_ = file_.Header();
  }

  void Run() {
    SetVideoMode(bios::ModeVga256);
    Window window;
    flicview::Session session(window, name_, file_, loop_, once_);
    switch (session.Run()) {
      case flicview::Session::End::NoAnimation:
        Fail(path_ + ": no frame buffer for a " + std::to_string(header_.width) + " x " +
             std::to_string(header_.height) + " picture");
      case flicview::Session::End::NoPicture:
        Fail(path_ + ": no frame holds a picture");
      default:
        return;
    }
  }

 private:
  // The player's window: its keys, and the state in its title.
  class Window : public flicview::Surroundings {
   public:
    bool KeyWaiting() override { return sdlport::KeyWaiting(); }
    void State(const std::string& text) override {
      SDL_Window* window = sdlport::Window();
      if (window != nullptr) SDL_SetWindowTitle(window, ("flicview: " + text).c_str());
    }
  };

  std::string path_;
  std::string name_;
  bool loop_;
  bool once_;
  AnimationFile file_;
  FlicHeader header_{};
};

[[noreturn]] void Usage(int status) {
  std::fprintf(status == 0 ? stdout : stderr,
               "usage: flicview [--loop] [--once] FILE\n"
               "Plays an FLI/FLC file as the player does. Keys: Space pause (at the end: again),\n"
               "Right or '.' next frame, L loop on/off, Esc or Q quit, Alt+Enter fullscreen.\n"
               "--loop starts with looping on; --once quits after the last frame.\n");
  std::fflush(nullptr);
  EndProgram(static_cast<int16_t>(status));
}

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  bool loop = false, once = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") Usage(0);
    if (a == "--loop") {
      loop = true;
    } else if (a == "--once") {
      once = true;
    } else if (path.empty() && (a.empty() || a[0] != '-')) {
      path = a;
    } else {
      Usage(2);
    }
  }
  if (path.empty()) Usage(2);
  Files().DetectXms();
  {
    Viewer viewer(path, loop, once);
    viewer.Open();
    viewer.Run();
  }
  SetVideoMode(bios::ModeText);
  std::fflush(nullptr);
  EndProgram(0);
}
