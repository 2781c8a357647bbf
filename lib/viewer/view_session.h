// The viewer's session: one FLI/FLC file played as the player plays its own animation (the
// same reader, pacing and presentation, no length check), with keys to look at it. flicview
// (the host's window) and the web page's viewer are shells around it; what differs between
// them (the window or page, how to wait, where lines go, fullscreen) is the Shell's.
//
//   Space          pause and go on; at the end: play again from the start
//   Right, '.'     pause and show the next frame (at the end: the first again)
//   Left           pause and show the frame before
//   L              looping on and off (at the end: starts again at once)
//   Esc, Q         quit (the session ends)
//   F, F11         fullscreen on and off
//
// Pacing is the player's: a frame is due when more than speed / 10 hundredths of a second
// (held at 29 s) have passed since the last showing; each due time shows the frame decoded at
// the one before and then decodes the next, so the first picture stays for two periods. A loop
// starts over as the player starts: the colour registers cleared, frames decoded until there
// is a picture, that picture shown.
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

// What the session needs of the program around it. Keys are read with dos::ReadKey, the
// clock with dos::GetTime, pictures shown with the player's ShowFrame: the platform's.
class Shell {
 public:
  virtual ~Shell() = default;
  // Whether a key waits, so that the key read would not wait.
  virtual bool KeyWaiting() = 0;
  // Nothing is due until a key comes (paused, or at the end without looping): waits for
  // one, or a little while.
  virtual void Idle() = 0;
  // The state: "NAME - frame N of M", then " (end)", " (paused)", " (loop)" as they apply.
  virtual void State(const std::string& text) = 0;
  // One line about the file: what the reader loses of it, when first reached.
  virtual void Tell(const std::string& text) = 0;
  // F and F11.
  virtual void ToggleFullscreen() = 0;
  // True when playing must stop at once (the web page got another file).
  virtual bool Interrupted() { return false; }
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

 private:
  bool Start();
  bool Prime();
  uint16_t InBuffer() const;
  bool StepForward();
  bool StepBack();
  bool Decode();
  void TellRest();
  void Advance();
  bool Show();
  bool Due(const dos::TimeOfDay& now) const;
  bool Idle() const { return paused_ || (ended_ && !loop_ && !options_.once); }
  bool Key(End* end);
  void State();
  bool Fail(const std::string& why);

  Shell& shell_;
  AnimationFile& file_;
  std::string name_;
  std::vector<flicinspect::Loss> losses_;
  Options options_;
  bool loop_;
  std::string failure_;
  FlicAnimation* animation_ = nullptr;  // file_'s, from the first start on
  size_t told_ = 0;                     // losses told so far
  unsigned decoded_ = 0;                // frames decoded since the last start
  dos::TimeOfDay last_{};
  uint16_t shown_ = 0;
  uint16_t first_ = 0;  // the frame of the first picture
  bool paused_ = false;
  bool ended_ = false;
};

}  // namespace viewer

#endif
