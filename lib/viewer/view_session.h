// The viewer's session: one FLI/FLC file played as the player plays its own animation (the
// same reader, pacing and presentation, no length check), with keys to look at it. flicview
// (the host's window) and the web page's viewer are shells around it; what differs between
// them (the window or page, how to wait, where lines go, fullscreen) is the Shell's.
//
//   Space          pause and go on; at the end: play again from the start
//   Right, '.'     pause and show the next frame (at the end: the first again)
//   Left           pause and show the frame before
//   Home, End      the first frame, the last one
//   digits, Enter  the frame of that number (Backspace takes a digit back, Esc the number)
//   +, -           faster, slower: 1/4, 1/2, 3/4, 1, 1 1/2, 2, 3 or 4 times the file's speed
//   L              looping on and off (at the end: starts again at once)
//   Esc, Q         quit (the session ends)
//   F, F11         fullscreen on and off
//
// A shell may ask for the same actions, and for a frame or a speed by value, with Request
// (the web page's control bar).
//
// Pacing is the player's: a frame is due when more than speed / 10 hundredths of a second
// (held at 29 s) have passed since the last showing; each due time shows the frame decoded at
// the one before and then decodes the next, so the first picture stays for two periods. A loop
// starts over as the player starts: the colour registers cleared, frames decoded until there
// is a picture, that picture shown. At another speed the threshold is scaled by it (and held
// at 29 s all the same), so that at 1 the frames come exactly as the player shows them.
//
// A jump to a frame decodes from where the reader is when the frame lies ahead, and from the
// start otherwise (the reader only goes forward), showing nothing on the way; the frame is
// shown with its whole palette, and playing or pausing goes on as it was.
//
// Where the reader loses a frame or the chunks of one (the losses of flicinspect's analysis),
// the shell is told once, in one line, when the session first reaches it.
#ifndef LIB_VIEWER_VIEW_SESSION_H
#define LIB_VIEWER_VIEW_SESSION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/flicinspect/flicinspect.h"
#include "platform/dos.h"

class AnimationFile;
class FlicAnimation;

namespace viewer {

// The speeds, in quarters of the file's own: 1/4 to 4 times.
constexpr uint8_t SpeedQuarters[] = {1, 2, 3, 4, 6, 8, 12, 16};
constexpr uint8_t NormalSpeed = 4;

// What the session shows of itself, for a title, a status line or a control bar.
struct View {
  std::string name;
  uint16_t frame = 0;   // the frame on the screen, from 1
  uint16_t frames = 0;  // the header's count
  uint16_t first = 0;   // the first frame that holds a picture
  bool ended = false;
  bool paused = false;
  bool loop = false;
  uint8_t speed = NormalSpeed;  // in quarters of the file's own
  // Hundredths of a second that one frame lasts at the file's own speed, as the player
  // shows it (its threshold and one): frame N begins (N - 1) times that into the animation.
  uint16_t frameHundredths = 1;
  std::string entry;  // the digits of a frame number being typed
};

// "NAME - frame N of M", then " (end)", " (paused)", " (loop)", " (2x)" (a speed other than
// the file's own) and " - go to frame 12_" (while a number is typed), as they apply.
std::string Describe(const View& view);
// "0.25x", "1x", "1.5x", "4x".
std::string SpeedText(uint8_t quarters);

enum class Action {
  None,
  PauseOrPlay,  // as Space
  StepForward,  // as Right
  StepBack,     // as Left
  First,        // as Home
  Last,         // as End
  GoTo,         // to frame value
  Faster,       // as +
  Slower,       // as -
  Speed,        // to value quarters (the nearest of SpeedQuarters)
  Loop,         // looping on (value 1) or off (0)
  ToggleLoop,   // as L
  Fullscreen,   // as F
  Quit,         // as Esc
  EachFrame,    // hands every frame to sink, then goes on where it was
};

// A frame as the screen shows it: 320 x 200 pixels and the 256 colours of the palette
// (6-bit values), with its number.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void Frame(const uint8_t* screen, const uint8_t* palette, uint16_t number) = 0;
  // After the last frame; complete is false when a frame the header counts was not read.
  virtual void Done(bool complete) = 0;
};

struct Request {
  Action action = Action::None;
  int value = 0;
  FrameSink* sink = nullptr;  // EachFrame's
};

// What the session needs of the program around it. Keys are read with dos::ReadKey, the
// clock with dos::GetTime, pictures shown with the player's ShowFrame: the platform's.
class Shell {
 public:
  virtual ~Shell() = default;
  // Whether a key waits, so that the key read would not wait.
  virtual bool KeyWaiting() = 0;
  // Nothing is due until a key or a request comes (paused, or at the end without looping):
  // waits for one, or a little while.
  virtual void Idle() = 0;
  // The state, after every change (Describe gives it in words).
  virtual void State(const View& view) = 0;
  // One line about the file: what the reader loses of it, when first reached.
  virtual void Tell(const std::string& text) = 0;
  // F and F11.
  virtual void ToggleFullscreen() = 0;
  // True when playing must stop at once (the web page got another file).
  virtual bool Interrupted() { return false; }
  // An action asked for other than by a key (a control bar's); false when none waits.
  virtual bool Request(viewer::Request* request) {
    (void)request;
    return false;
  }
};

struct Options {
  bool loop = false;  // start with looping on
  bool once = false;  // end after the last frame's period instead of waiting for a key
};

class Session {
 public:
  enum class End {
    Quit,         // Esc or Q
    Done,         // Options::once: the last picture had its period
    Interrupted,  // Shell::Interrupted
    Failed,       // failure() says why
  };

  // Plays the open file (each start makes its animation anew); name is shown in the state.
  // losses: what the reader loses of the file, in order of frames.
  Session(Shell& shell, AnimationFile& file, const std::string& name,
          std::vector<flicinspect::Loss> losses, Options options);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Shows the first picture and plays until an end; after Quit it may be called again, to
  // play from the start (what was told of the losses is not told again).
  End Run();
  // Why the session failed: no frame buffer, no picture, a frame that no longer decodes.
  const std::string& failure() const { return failure_; }
  bool loop() const { return loop_; }
  void set_loop(bool on) { loop_ = on; }
  // The speed in quarters; kept by a new Run.
  uint8_t speed() const { return speed_; }
  void set_speed(uint8_t quarters);
  // The state as the shell was last told it.
  View view() const;

 private:
  bool Start();
  bool Prime();
  uint16_t InBuffer() const;
  bool StepForward();
  bool GoTo(uint16_t target);
  bool Walk(FrameSink& sink);
  bool Decode();
  void TellRest();
  void Advance();
  bool Show();
  bool Due(const dos::TimeOfDay& now) const;
  bool Idle() const { return paused_ || (ended_ && !loop_ && !options_.once); }
  bool Key(End* end);
  bool Do(const Request& request, End* end);
  void State();
  bool Fail(const std::string& why);

  Shell& shell_;
  AnimationFile& file_;
  std::string name_;
  std::vector<flicinspect::Loss> losses_;
  Options options_;
  bool loop_;
  uint8_t speed_ = NormalSpeed;
  std::string failure_;
  FlicAnimation* animation_ = nullptr;  // file_'s, from the first start on
  size_t told_ = 0;                     // losses told so far
  unsigned decoded_ = 0;                // frames decoded since the last start
  dos::TimeOfDay last_{};
  uint16_t shown_ = 0;
  uint16_t first_ = 0;  // the frame of the first picture
  bool paused_ = false;
  bool ended_ = false;
  std::string entry_;  // digits typed for a jump
};

}  // namespace viewer

#endif
