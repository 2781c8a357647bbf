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
//   flicview [-l, --loop] [-1, --once] FILE
//     --loop   start with looping on
//     --once   quit after the last frame instead of waiting for a key (for scripts)
//   flicview -h, --help; --version
//
// The command line follows the tools' conventions (lib/cli/cli.h).
// FILE "-" is standard input. A file that cannot be opened or read, an empty one and one
// that is no FLI/FLC file give one line on stderr, naming the file and the reason, and
// status 1; a wrong command line status 2, with the usage on stderr. Where the reader
// loses a frame or the chunks of one, one line on stderr says which and why, when the
// viewer first reaches it.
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

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "lib/animation_file/animation_file.h"
#include "lib/cli/cli.h"
#include "lib/flicinspect/flicinspect.h"
#include "platform/dos.h"
#include "platform/host/display.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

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

[[noreturn]] void End(int status) {
  std::fflush(nullptr);
  EndProgram(static_cast<int16_t>(status));
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Viewer {
 public:
  Viewer(const std::string& path, bool loop, bool once)
      : path_(path),
        shown_name_(ShownName(path)),
        name_(BaseName(shown_name_)),
        loop_(loop),
        once_(once) {}
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Opens the file and reads its header as the player does, without its length check,
  // and finds what the reader will lose of it.
  void Open() {
    std::string error;
    if (!file_.Open(path_, &error)) Fail(shown_name_ + ": " + error);
    header_ = file_.Header();
    std::vector<uint8_t> bytes;
    if (!file_.ReadAll(&bytes)) Fail(shown_name_ + ": read error");
    losses_ = flicinspect::Analyse(bytes, file_.Slot()).losses;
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
    Prime();
    Show();
  }

  // The animation anew, decoded up to its first picture.
  void Prime() {
    if (!file_.Restart()) Fail(shown_name_ + ": no memory for its frame buffer");
    animation_ = &file_.Animation();
    ended_ = false;
    decoded_ = 0;
    while (!animation_->pictureReady && Decode()) {
    }
    if (!animation_->pictureReady) {
      // Why, when the reader lost frames or chunks on the way.
      std::string why = "no frame holds a picture (a byte-run, copy or delta chunk)";
      if (told_ < losses_.size()) {
        why = "no frame it reads holds a picture: " + losses_[told_].text;
      } else if (told_ > 0) {
        why = "no frame holds a picture: the reader lost the chunks told above";
      }
      Fail(shown_name_ + ": " + why);
    }
    first_ = InBuffer();
  }

  // The number of the frame in the frame buffer.
  uint16_t InBuffer() const { return static_cast<uint16_t>(animation_->currentFrame - 1); }

  // Right: the frame after the one on the screen. Only right after a start does the frame
  // buffer still hold the picture on the screen (the player shows it twice); the next one
  // is decoded first then.
  void StepForward() {
    paused_ = true;
    if (ended_) return Start();
    if (InBuffer() == shown_ && !Decode()) {
      ended_ = true;
      TellRest();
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
    Prime();
    while (InBuffer() < target) {
      if (!Decode()) Fail(shown_name_ + ": frame " + std::to_string(target) + " no longer decodes");
    }
    animation_->paletteChanged = 1;
    if (!Show()) return;
    if (!Decode()) {
      ended_ = true;
      TellRest();
    }
  }

  // The next frame from the reader; false at the end. What the reader loses of a frame
  // is told once, the first time the frame is decoded.
  bool Decode() {
    if (animation_->NextFrame() == 0) return false;
    ++decoded_;
    for (; told_ < losses_.size() && losses_[told_].frame <= decoded_; ++told_) {
      Tell(losses_[told_].text);
    }
    return true;
  }

  // At the end of the frames: the frame at which the reader stopped before the header's
  // count, when it did.
  void TellRest() {
    for (; told_ < losses_.size(); ++told_) Tell(losses_[told_].text);
  }

  void Tell(const std::string& text) {
    std::fprintf(stderr, "flicview: %s: %s\n", shown_name_.c_str(), text.c_str());
  }

  // One due time of the player: show the frame decoded at the last one, decode the next.
  void Advance() {
    if (!Show()) return;
    if (!Decode()) {
      ended_ = true;
      TellRest();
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
  std::string shown_name_;  // in messages
  std::string name_;        // in the title
  bool loop_;
  bool once_;
  AnimationFile file_;
  FlicHeader header_{};
  FlicAnimation* animation_ = nullptr;  // file_'s, from Start on
  std::vector<flicinspect::Loss> losses_;
  size_t told_ = 0;       // losses told so far
  unsigned decoded_ = 0;  // frames decoded since the last Start
  dos::TimeOfDay last_{};
  uint16_t shown_ = 0;
  uint16_t first_ = 0;  // the frame of the first picture
  bool paused_ = false;
  bool ended_ = false;
};

const char Usage[] = "Usage: flicview [-l] [-1] FILE\n";

void PrintHelp() {
  std::fputs(Usage, stdout);
  std::fputs(
      "Plays an FLI/FLC file in a window as the player plays its own animation (the\n"
      "same reader, pacing and presentation, without the length check), with keys\n"
      "to look at it. FILE - is standard input.\n"
      "\n"
      "Options:\n"
      "  -l, --loop       starts with looping on\n"
      "  -1, --once       quits after the last frame instead of waiting for a key\n"
      "  -h, --help       this text\n"
      "      --version    the version\n"
      "\n"
      "Keys:\n"
      "  Space            pause and go on; at the end: play again from the start\n"
      "  Right, .         pause and show the next frame\n"
      "  Left             pause and show the frame before\n"
      "  L                looping on and off\n"
      "  Esc, Q           quit (as does closing the window)\n"
      "  F, F11           fullscreen on and off (as does Alt+Enter)\n"
      "  Ctrl+F5          the screen as shotNNNN.png in the current folder\n"
      "\n"
      "Frames or chunks that the reader loses are told on standard error, one line\n"
      "each, when the viewer first reaches them.\n"
      "\n"
      "Exit status:\n"
      "  0  quit by a key, the window or --once\n"
      "  1  the file cannot be opened or read, is empty or is no FLI/FLC file\n"
      "  2  a wrong command line, or no display\n"
      "\n",
      stdout);
  std::fputs(sdlport::EnvironmentHelp(), stdout);
}

const cli::Program Program{"flicview", Usage, PrintHelp, [](int status) { End(status); }};

[[noreturn]] void UsageError(const std::string& message) { cli::UsageError(Program, message); }

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  bool loop = false, once = false;
  static const option longOptions[] = {{"loop", no_argument, nullptr, 'l'},
                                       {"once", no_argument, nullptr, '1'},
                                       cli::HelpEntry,
                                       cli::VersionEntry,
                                       cli::EndEntry};
  for (int c; (c = cli::NextOption(Program, argc, argv, "l1", longOptions)) != -1;) {
    if (c == 'l') loop = true;
    if (c == '1') once = true;
  }
  if (optind == argc) UsageError("no FILE given");
  if (argc - optind > 1) UsageError("one FILE only, not also " + std::string(argv[optind + 1]));
  const std::string path = argv[optind];
  Files().DetectXms();
  {
    Viewer viewer(path, loop, once);
    viewer.Open();
    viewer.Run();
  }
  SetVideoMode(bios::ModeText);
  End(0);
}
