#include "lib/viewer/view_session.h"

#include <utility>

#include "flic/flic_animation.h"
#include "lib/animation_file/animation_file.h"
#include "player/player.h"

namespace viewer {
namespace {

constexpr uint8_t KeyEscape = 27;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanF11 = 0x85;

}  // namespace

Session::Session(Shell& shell, AnimationFile& file, const std::string& name,
                 std::vector<flicinspect::Loss> losses, Options options)
    : shell_(shell),
      file_(file),
      name_(name),
      losses_(std::move(losses)),
      options_(options),
      loop_(options.loop) {}

Session::End Session::Run() {
  paused_ = false;
  if (!Start()) return End::Failed;
  for (;;) {
    while (shell_.KeyWaiting()) {
      End end = End::Quit;
      if (!Key(&end)) return end;
    }
    if (shell_.Interrupted()) return End::Interrupted;
    if (Idle()) {
      shell_.Idle();
      continue;
    }
    const dos::TimeOfDay now = dos::GetTime();  // may wait; meanwhile keys come
    if (shell_.Interrupted()) return End::Interrupted;
    if (!Due(now)) continue;
    if (!ended_) {
      Advance();
    } else if (loop_) {
      if (!Start()) return End::Failed;
    } else {
      return End::Done;  // once: the last picture has had its period
    }
  }
}

bool Session::Fail(const std::string& why) {
  failure_ = why;
  return false;
}

// A new animation from the first frame on, as the player begins one.
bool Session::Start() {
  static const uint8_t black[PaletteBytes] = {};
  LoadPalette(black, 256);
  if (!Prime()) return false;
  Show();
  return true;
}

// The animation anew, decoded up to its first picture.
bool Session::Prime() {
  animation_ = nullptr;
  if (!file_.Restart()) return Fail("no memory for its frame buffer");
  animation_ = &file_.Animation();
  ended_ = false;
  decoded_ = 0;
  while (!animation_->pictureReady && Decode()) {
  }
  if (!animation_->pictureReady) {
    // Why, when the reader lost frames or chunks on the way.
    if (told_ < losses_.size()) {
      return Fail("no frame it reads holds a picture: " + losses_[told_].text);
    }
    if (told_ > 0) return Fail("no frame holds a picture: the reader lost the chunks told above");
    return Fail("no frame holds a picture (a byte-run, copy or delta chunk)");
  }
  first_ = InBuffer();
  return true;
}

// The number of the frame in the frame buffer.
uint16_t Session::InBuffer() const { return static_cast<uint16_t>(animation_->currentFrame - 1); }

// Right: the frame after the one on the screen. Only right after a start does the frame
// buffer still hold the picture on the screen (the player shows it twice); the next one is
// decoded first then.
bool Session::StepForward() {
  paused_ = true;
  if (ended_) return Start();
  if (InBuffer() == shown_ && !Decode()) {
    ended_ = true;
    TellRest();
    return true;
  }
  Advance();
  return true;
}

// Left: the frame before the one on the screen. The reader only goes forward, so the
// animation is decoded anew from its start up to that frame, nothing shown on the way (a
// few milliseconds for hundreds of frames); its whole palette is loaded as it stands there.
// Then the next frame is decoded, as after any showing, for Right to show.
bool Session::StepBack() {
  paused_ = true;
  if (shown_ <= first_) return true;
  const uint16_t target = static_cast<uint16_t>(shown_ - 1);
  if (!Prime()) return false;
  while (InBuffer() < target) {
    if (!Decode()) return Fail("frame " + std::to_string(target) + " no longer decodes");
  }
  animation_->paletteChanged = 1;
  if (!Show()) return true;
  if (!Decode()) {
    ended_ = true;
    TellRest();
  }
  return true;
}

// The next frame from the reader; false at the end. What the reader loses of a frame is
// told once, the first time the frame is decoded.
bool Session::Decode() {
  if (animation_->NextFrame() == 0) return false;
  ++decoded_;
  for (; told_ < losses_.size() && losses_[told_].frame <= decoded_; ++told_) {
    shell_.Tell(losses_[told_].text);
  }
  return true;
}

// At the end of the frames: the frame at which the reader stopped before the header's
// count, when it did.
void Session::TellRest() {
  for (; told_ < losses_.size(); ++told_) shell_.Tell(losses_[told_].text);
}

// One due time of the player: show the frame decoded at the last one, decode the next.
void Session::Advance() {
  if (!Show()) return;
  if (!Decode()) {
    ended_ = true;
    TellRest();
    State();
  }
}

bool Session::Show() {
  const uint16_t frame = InBuffer();
  if (ShowFrame(*animation_) == 0) return false;
  last_ = dos::GetTime();
  shown_ = frame;
  State();
  return true;
}

// Whether more than speed / 10 hundredths have passed since the last showing, counted as
// the player counts them: seconds and hundredths only, the difference's magnitude.
bool Session::Due(const dos::TimeOfDay& now) const {
  return FrameThreshold(animation_->speed) < ElapsedHundredths(last_, now);
}

// Takes one key; false when the session ends, with the end in *end.
bool Session::Key(End* end) {
  const uint8_t key = dos::ReadKey();
  const uint8_t scan = key == 0 ? dos::ReadKey() : 0;
  if (key == KeyEscape || key == 'q' || key == 'Q') {
    *end = End::Quit;
    return false;
  }
  bool going = true;
  if (key == ' ') {
    if (ended_) {
      paused_ = false;
      going = Start();
    } else {
      paused_ = !paused_;
    }
  } else if (key == '.' || (key == 0 && scan == ScanRight)) {
    going = StepForward();
  } else if (key == 0 && scan == ScanLeft) {
    going = StepBack();
  } else if (key == 'f' || key == 'F' || (key == 0 && scan == ScanF11)) {
    shell_.ToggleFullscreen();
  } else if (key == 'l' || key == 'L') {
    loop_ = !loop_;
    if (ended_ && loop_ && !paused_) going = Start();
  }
  if (!going) {
    *end = End::Failed;
    return false;
  }
  State();
  return true;
}

void Session::State() {
  std::string text =
      name_ + " - frame " + std::to_string(shown_) + " of " + std::to_string(file_.Header().frames);
  if (ended_) text += " (end)";
  if (paused_) text += " (paused)";
  if (loop_) text += " (loop)";
  shell_.State(text);
}

}  // namespace viewer
