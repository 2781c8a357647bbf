// flicview: plays any FLI/FLC file in the player's window, as the player plays its own
// animation (the same reader, pacing and presentation), but with no length check and with
// keys to look at it:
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
// Pacing is the player's: a frame is due when more than speed / 10 hundredths of a second
// (held at 29 s) have passed since the last showing; each due time shows the frame decoded at the
// one before and then decodes the next, so the first picture stays for two periods. A loop starts
// over as the player starts: the colour registers cleared, frames decoded until there is a picture,
// that picture shown.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "animation_file.h"
#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "platform/dos.h"
#include "platform/host/sdl/display.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

constexpr uint8_t KeyEscape = 27;
constexpr uint8_t ScanRight = 0x4D;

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
    Start();
    for (;;) {
      while (sdlport::KeyWaiting()) {
        if (!Key()) return;
      }
      const dos::TimeOfDay now = dos::GetTime();
      if (paused_ || (ended_ && !loop_ && !once_) || !Due(now)) continue;
      if (!ended_) {
        Advance();
      } else if (loop_) {
        Start();
      } else {
        return;  // once: the last picture has had its period
      }
    }
  }

 private:
  // A new animation from the first frame on, as the player begins one.
  void Start() {
    if (!file_.Restart()) {
      Fail(path_ + ": no frame buffer for a " + std::to_string(header_.width) + " x " +
           std::to_string(header_.height) + " picture");
    }
    animation_ = &file_.Animation();
    static const uint8_t black[PaletteBytes] = {};
    LoadPalette(black, 256);
    ended_ = false;
    while (!animation_->pictureReady) {
      if (animation_->NextFrame() == 0) break;
    }
    if (!animation_->pictureReady) Fail(path_ + ": no frame holds a picture");
    Show();
  }

  // One due time of the player: show the frame decoded at the last one, decode the next.
  void Advance() {
    if (!Show()) return;
    if (animation_->NextFrame() == 0) {
      ended_ = true;
      Title();
    }
  }

  bool Show() {
    const uint16_t frame = static_cast<uint16_t>(animation_->currentFrame - 1);
    if (ShowFrame(*animation_) == 0) return false;
    last_ = dos::GetTime();
    shown_ = frame;
    Title();
    return true;
  }

  // Whether more than speed / 10 hundredths have passed since the last showing, counted
  // as the player counts them: seconds and hundredths only, the difference's magnitude.
  bool Due(const dos::TimeOfDay& now) const {
    return FrameThreshold(animation_->speed) < ElapsedHundredths(last_, now);
  }

  // Takes one key; false when it asks to quit.
  bool Key() {
    const uint8_t key = dos::ReadKey();
    const uint8_t scan = key == 0 ? dos::ReadKey() : 0;
    if (key == KeyEscape || key == 'q' || key == 'Q') return false;
    if (key == ' ') {
      if (ended_) {
        paused_ = false;
        Start();
      } else {
        paused_ = !paused_;
      }
    } else if (key == '.' || (key == 0 && scan == ScanRight)) {
      paused_ = true;
      if (ended_) {
        Start();
      } else {
        Advance();
      }
    } else if (key == 'l' || key == 'L') {
      loop_ = !loop_;
      if (ended_ && loop_ && !paused_) Start();
    }
    Title();
    return true;
  }

  void Title() {
    SDL_Window* window = sdlport::Window();
    if (window == nullptr) return;
    std::string title = "flicview: " + name_ + " - frame " + std::to_string(shown_) + " of " +
                        std::to_string(header_.frames);
    if (ended_) title += " (end)";
    if (paused_) title += " (paused)";
    if (loop_) title += " (loop)";
    SDL_SetWindowTitle(window, title.c_str());
  }

  std::string path_;
  std::string name_;
  bool loop_;
  bool once_;
  AnimationFile file_;
  FlicHeader header_{};
  FlicAnimation* animation_ = nullptr;  // file_'s, from Start on
  dos::TimeOfDay last_{};
  uint16_t shown_ = 0;
  bool paused_ = false;
  bool ended_ = false;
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
