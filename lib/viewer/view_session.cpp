#include "lib/viewer/view_session.h"

#include "flic/flic_animation.h"
#include "lib/animation_file/animation_file.h"
#include "player/player.h"

namespace viewer {
namespace {

constexpr uint8_t KeyEscape = 27;
constexpr uint8_t ScanRight = 0x4D;

}  // namespace

Session::Session(Surroundings& surroundings, const std::string& name, AnimationFile& file,
                 bool loop)
    : surroundings_(surroundings), name_(name), file_(file), loop_(loop) {}

Session::End Session::Run() {
  End failure = End::Quit;
  if (!Start(&failure)) return failure;
  for (;;) {
    while (surroundings_.KeyWaiting()) {
      bool quit = false;
      if (!Key(&failure, &quit)) return failure;
      if (quit) return End::Quit;
    }
    if (surroundings_.Interrupted()) return End::Interrupted;
    if (Idle()) {
      surroundings_.WaitForInput();
      continue;
    }
    const dos::TimeOfDay now = dos::GetTime();  // may wait, meanwhile keys and files come
    if (surroundings_.Interrupted()) return End::Interrupted;
    if (!Due(now)) continue;
    if (!ended_) {
      Advance();
    } else if (!Start(&failure)) {  // looping
      return failure;
    }
  }
}

// A new animation from the first frame on, as the player begins one.
bool Session::Start(End* failure) {
  animation_ = nullptr;
  if (!file_.Restart()) {
    *failure = End::NoAnimation;
    return false;
  }
  animation_ = &file_.Animation();
  static const uint8_t black[PaletteBytes] = {};
  LoadPalette(black, 256);
  ended_ = false;
  while (!animation_->pictureReady && animation_->NextFrame() != 0) {
  }
  if (!animation_->pictureReady) {
    *failure = End::NoPicture;
    return false;
  }
  Show();
  return true;
}

// One due time of the player: show the frame decoded at the last one, decode the next.
void Session::Advance() {
  if (!Show()) return;
  if (animation_->NextFrame() == 0) {
    ended_ = true;
    State();
  }
}

bool Session::Show() {
  const uint16_t frame = static_cast<uint16_t>(animation_->currentFrame - 1);
  if (ShowFrame(*animation_) == 0) return false;
  last_ = dos::GetTime();
  shown_ = frame;
  State();
  return true;
}

// Whether more than speed / 10 hundredths have passed since the last showing, counted
// as the player counts them: seconds and hundredths only, the difference's magnitude.
bool Session::Due(const dos::TimeOfDay& now) const {
  return FrameThreshold(animation_->speed) < ElapsedHundredths(last_, now);
}

// Takes one key; sets quit when it asks to quit. False when a new start failed.
bool Session::Key(End* failure, bool* quit) {
  const uint8_t key = dos::ReadKey();
  const uint8_t scan = key == 0 ? dos::ReadKey() : 0;
  if (key == KeyEscape || key == 'q' || key == 'Q') {
    *quit = true;
    return true;
  }
  bool started = true;
  if (key == ' ') {
    if (ended_) {
      paused_ = false;
      started = Start(failure);
    } else {
      paused_ = !paused_;
    }
  } else if (key == '.' || (key == 0 && scan == ScanRight)) {
    paused_ = true;
    if (ended_) {
      started = Start(failure);
    } else {
      Advance();
    }
  } else if (key == 'l' || key == 'L') {
    loop_ = !loop_;
    if (ended_ && loop_ && !paused_) started = Start(failure);
  }
  if (!started) return false;
  State();
  return true;
}

void Session::State() {
  std::string text =
      name_ + " - frame " + std::to_string(shown_) + " of " + std::to_string(file_.Header().frames);
  if (ended_) text += " (end)";
  if (paused_) text += " (paused)";
  if (loop_) text += " (loop)";
  surroundings_.State(text);
}

}  // namespace viewer
