// flicview: plays any FLI/FLC file in the player's window, as the player plays its own
// animation (the same reader, pacing and presentation), but with no length check and with
// keys to look at it:
//
//   Space          pause and go on; at the end: play again from the start
//   Right, '.'     pause and show the next frame (at the end: the first again)
//   Left           pause and show the frame before
//   Home, End      the first frame, the last one
//   digits, Enter  the frame of that number
//   +, -           faster, slower (1/4 to 4 times the file's speed; the title shows it)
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
#include "lib/cli/cli.h"
#include "lib/flicinspect/flicinspect.h"
#include "lib/viewer/view_session.h"
#include "platform/dos.h"
#include "platform/host/display.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

[[noreturn]] void End(int status) {
  status = cli::FinishOutput("flicview", status);
  std::fflush(nullptr);
  EndProgram(static_cast<int16_t>(status));
}

[[noreturn]] void Fail(const std::string& message) {
  if (sdlport::WindowOpen()) SetVideoMode(bios::ModeText);
  std::fprintf(stderr, "flicview: %s\n", message.c_str());
  End(1);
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
  void State(const viewer::View& view) override {
    SDL_Window* window = sdlport::Window();
    if (window != nullptr) {
      SDL_SetWindowTitle(window, ("flicview: " + viewer::Describe(view)).c_str());
    }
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
  if (lib::Error e = file.Open(path)) Fail(shownName + ": " + e.message);
  std::vector<uint8_t> bytes;
  if (!file.ReadAll(&bytes)) Fail(shownName + ": read error");
  std::vector<flicinspect::Loss> losses = flicinspect::Analyse(bytes, file.Slot()).losses;
  bytes = std::vector<uint8_t>();
  WindowShell window(shownName);
  viewer::Options options;
  options.loop = loop;
  options.once = once;
  viewer::Session session(window, file, BaseName(shownName), std::move(losses), options);
  SetVideoMode(bios::ModeVga256);
  if (session.Run() == viewer::Session::End::Failed) Fail(shownName + ": " + session.failure());
}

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
      "  Home, End        the first frame, the last one\n"
      "  digits, Enter    the frame of that number (Backspace: a digit back)\n"
      "  +, -             faster, slower: 1/4, 1/2, 3/4, 1, 1.5, 2, 3, 4 times the\n"
      "                   file's speed (shown in the title)\n"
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
      "  1  the file cannot be opened or read, is empty or is no FLI/FLC file, or\n"
      "     standard output cannot be written\n"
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
  View(path, loop, once);
  SetVideoMode(bios::ModeText);
  End(0);
}
