// The playing of one FLI/FLC file in the web page's viewer, with flicview's keys: the
// player's reader, pacing and presentation, no length check.
//
//   Space          pause and go on; at the end: play again from the start
//   Right, '.'     pause and show the next frame (at the end: the first again)
//   L              looping on and off (at the end: starts again at once)
//   Esc, Q         stop
//
// Pacing is the player's: a frame is due when more than speed / 10 hundredths of a second
// (held at 29 s) have passed since the last showing; each due time shows the frame decoded at
// the one before and then decodes the next, so the first picture stays for two periods. A loop
// starts over as the player starts: the colour registers cleared, frames decoded until there
// is a picture, that picture shown.
#ifndef TOOLS_WEB_VIEW_SESSION_H
#define TOOLS_WEB_VIEW_SESSION_H

#include <cstdint>
#include <string>

#include "platform/dos.h"

class AnimationFile;
class FlicAnimation;

namespace viewer {

// What the session needs of the page.
class Surroundings {
 public:
  virtual ~Surroundings() = default;
  // Whether a key waits, so that the key read would not wait.
  virtual bool KeyWaiting() = 0;
  // Shows the state: "NAME - frame N of M", then " (end)", " (paused)", " (loop)" as they apply.
  virtual void State(const std::string& text) = 0;
  // True when playing must stop at once (the page got another file).
  virtual bool Interrupted() = 0;
  // Nothing is due until a key or a file comes (paused, or at the end without looping):
  // waits for one.
  virtual void WaitForInput() = 0;
};

class Session {
 public:
  enum class End {
    Quit,         // Esc or Q
    Interrupted,  // Surroundings::Interrupted
    NoAnimation,  // no frame buffer for the header's picture
    NoPicture,    // no frame holds a picture
  };

  // Plays the open file (each start makes its animation anew); name is shown in the state.
  Session(Surroundings& surroundings, const std::string& name, AnimationFile& file, bool loop);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  End Run();
  bool loop() const { return loop_; }

 private:
  bool Start(End* failure);
  void Advance();
  bool Show();
  bool Due(const dos::TimeOfDay& now) const;
  bool Idle() const { return paused_ || (ended_ && !loop_); }
  bool Key(End* failure, bool* quit);
  void State();

  Surroundings& surroundings_;
  std::string name_;
  AnimationFile& file_;
  bool loop_;
  FlicAnimation* animation_ = nullptr;  // file_'s, from the first start on
  dos::TimeOfDay last_{};
  uint16_t shown_ = 0;
  bool paused_ = false;
  bool ended_ = false;
};

}  // namespace viewer

#endif
