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

constexpr int16_t OpenReadBinary = static_cast<int16_t>(0x8001);
constexpr uint16_t HeaderRead = 512;  // as many header bytes as the player reads
constexpr uint8_t KeyEscape = 27;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanF11 = 0x85;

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
  ~Viewer() {
    FlicAnimation::Destroy(animation_);
    if (slot_ >= 0) Files().Close(slot_);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Opens the file and reads its header as the player does, without its length check.
  void Open() {
    std::vector<char> name(path_.begin(), path_.end());
    name.push_back('\0');
    if (name.size() > 0xFFFF) Fail(path_ + ": name too long");
    slot_ =
        Files().Open(FarFromNear(name.data(), static_cast<uint16_t>(name.size())), OpenReadBinary);
    if (slot_ < 0) Fail(path_ + ": cannot open");
    // A file held in extended memory delivers a read whole or not at all, so a file
    // shorter than the player's 512 header bytes is read to its end.
    uint8_t header[HeaderRead] = {};
    const int32_t length = Files().Length(slot_);
    const uint16_t want =
        length >= 0 && length < HeaderRead ? static_cast<uint16_t>(length) : HeaderRead;
    if (Files().Read(slot_, FarFromNear(header, HeaderRead), want) <
        static_cast<int16_t>(FlicHeaderSize)) {
      Fail(path_ + ": no complete header");
    }
    header_ = ParseFlicHeader(header);
    if (header_.magic != FliMagic && header_.magic != FlcMagic) {
      Fail(path_ + ": not an FLI/FLC file");
    }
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
    static const uint8_t black[PaletteBytes] = {};
    LoadPalette(black, 256);
    Decode();
    Show();
  }

  // A new animation, decoded up to its first picture.
  void Decode() {
    FlicAnimation::Destroy(animation_);
    animation_ = FlicAnimation::Create(header_.width, header_.height, header_.frames,
                                       HeaderSpeedMs(header_));
    if (animation_ == nullptr) {
      Fail(path_ + ": no frame buffer for a " + std::to_string(header_.width) + " x " +
           std::to_string(header_.height) + " picture");
    }
    animation_->paletteMode = header_.magic == FlcMagic ? 1 : 2;
    animation_->fileSlot = slot_;
    ended_ = false;
    while (!animation_->pictureReady) {
      if (animation_->NextFrame() == 0) break;
    }
    if (!animation_->pictureReady) Fail(path_ + ": no frame holds a picture");
    first_ = Decoded();
  }

  // The number of the frame in the frame buffer.
  uint16_t Decoded() const { return static_cast<uint16_t>(animation_->currentFrame - 1); }

  // Right: the frame after the one on the screen. Only right after a start does the frame
  // buffer still hold the picture on the screen (the player shows it twice); the next one
  // is decoded first then.
  void StepForward() {
    paused_ = true;
    if (ended_) return Start();
    if (Decoded() == shown_ && animation_->NextFrame() == 0) {
      ended_ = true;
      return;
    }
    Advance();
  }

  // Left: the frame before the one on the screen. The reader only goes forward, so the
  // animation is decoded anew from its start up to that frame, nothing shown on the way
  // (a few milliseconds for hundreds of frames); its whole palette is loaded as it stands
  // there. Then the next frame is decoded, as after any showing, for Right to show.
  void StepBack() {
    paused_ = true;
    if (shown_ <= first_) return;
    const uint16_t target = static_cast<uint16_t>(shown_ - 1);
    Decode();
    while (Decoded() < target) {
      if (animation_->NextFrame() == 0)
        Fail(path_ + ": frame " + std::to_string(Decoded() + 1) + " no longer decodes");
    }
    animation_->paletteChanged = 1;
    if (!Show()) return;
    if (animation_->NextFrame() == 0) ended_ = true;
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
      StepForward();
    } else if (key == 0 && scan == ScanLeft) {
      StepBack();
    } else if (key == 'f' || key == 'F' || (key == 0 && scan == ScanF11)) {
      sdlport::ToggleFullscreen();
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
  int16_t slot_ = -1;
  FlicHeader header_{};
  FlicAnimation* animation_ = nullptr;
  dos::TimeOfDay last_{};
  uint16_t shown_ = 0;
  uint16_t first_ = 0;  // the frame of the first picture
  bool paused_ = false;
  bool ended_ = false;
};

[[noreturn]] void Usage(int status) {
  std::fprintf(status == 0 ? stdout : stderr,
               "usage: flicview [--loop] [--once] FILE\n"
               "Plays an FLI/FLC file as the player does. Keys: Space pause (at the end: again),\n"
               "Right or '.' next frame, Left frame before, L loop on/off, Esc or Q quit,\n"
               "F, F11 or Alt+Enter fullscreen, Ctrl+F5 screenshot.\n"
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
