#include "lib/viewer/view_session.h"

#include <cstdlib>
#include <utility>

#include "flic/flic_animation.h"
#include "lib/animation_file/animation_file.h"
#include "platform/video.h"
#include "player/player.h"

namespace viewer {
namespace {

constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanEnd = 0x4F;
constexpr uint8_t ScanF11 = 0x85;
constexpr size_t SpeedCount = sizeof SpeedQuarters / sizeof SpeedQuarters[0];
constexpr size_t MostDigits = 5;  // frame numbers are 16-bit

size_t SpeedIndex(uint8_t quarters) {
  size_t best = 0;
  for (size_t i = 1; i < SpeedCount; ++i) {
    if (std::abs(SpeedQuarters[i] - quarters) < std::abs(SpeedQuarters[best] - quarters)) best = i;
  }
  return best;
}

}  // namespace

std::string SpeedText(uint8_t quarters) {
  std::string text = std::to_string(quarters / 4);
  static const char* const fractions[] = {"", ".25", ".5", ".75"};
  if (quarters % 4 != 0) text = (quarters < 4 ? "0" : text) + fractions[quarters % 4];
  return text + "x";
}

std::string Describe(const View& view) {
  std::string text =
      view.name + " - frame " + std::to_string(view.frame) + " of " + std::to_string(view.frames);
  if (view.ended) text += " (end)";
  if (view.paused) text += " (paused)";
  if (view.loop) text += " (loop)";
  if (view.speed != NormalSpeed) text += " (" + SpeedText(view.speed) + ")";
  if (!view.entry.empty()) text += " - go to frame " + view.entry + "_";
  return text;
}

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
    End end = End::Quit;
    while (shell_.KeyWaiting()) {
      if (!Key(&end)) return end;
    }
    for (Request request; shell_.Request(&request); request = Request()) {
      if (!Do(request, &end)) return end;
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

// A jump to target (held to the frames that hold a picture). The reader only goes forward:
// a frame behind the one in the frame buffer is decoded anew from the start, nothing shown on
// the way (a few milliseconds for hundreds of frames); its whole palette is loaded as it stands
// there. Then the next frame is decoded, as after any showing. A frame the reader does not
// reach leaves the last one it reads on the screen, at the end.
bool Session::GoTo(uint16_t target) {
  if (target < first_) target = first_;
  if (target == shown_ && InBuffer() != shown_) return true;
  if (ended_ && target >= shown_) return true;  // nothing after the last frame read
  if (target < InBuffer() || ended_) {
    if (!Prime()) return false;
  }
  bool more = true;
  while (InBuffer() < target && (more = Decode())) {
  }
  animation_->paletteChanged = 1;
  if (!Show()) return true;
  if (!more || !Decode()) {
    ended_ = true;
    TellRest();
    State();
  }
  return true;
}

// Every frame from the first picture on, as the screen would show it, then the session as it
// was: the same frame in the frame buffer (decoded anew), its palette loaded whole at the next
// showing, which comes a period after the walk.
bool Session::Walk(FrameSink& sink) {
  const uint16_t was = InBuffer();
  const bool wasEnded = ended_;
  static uint8_t screen[vga::ScreenBytes];
  uint8_t palette[PaletteBytes];
  if (!Prime()) return false;
  bool more = true;
  for (; more; more = Decode()) {
    CopyPicture(*animation_, FarFromNear(screen, sizeof screen));
    for (size_t i = 0; i < PaletteBytes; ++i) palette[i] = animation_->palette[i] & 0x3F;
    sink.Frame(screen, palette, InBuffer());
  }
  sink.Done(InBuffer() >= file_.Header().frames);
  if (!Prime()) return false;
  while (InBuffer() < was && Decode()) {
  }
  ended_ = wasEnded;
  animation_->paletteChanged = 1;
  last_ = dos::GetTime();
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
// the player counts them: seconds and hundredths only, the difference's magnitude. At
// another speed the threshold is scaled by it, held where the player holds its own.
bool Session::Due(const dos::TimeOfDay& now) const {
  const uint32_t quarters = speed_;
  const uint32_t scaled = uint32_t{FrameThreshold(animation_->speed)} * NormalSpeed;
  const uint32_t longest = uint32_t{FrameThreshold(UINT16_MAX)} * quarters;
  const uint32_t threshold = scaled < longest ? scaled : longest;
  return threshold < uint32_t{ElapsedHundredths(last_, now)} * quarters;
}

void Session::set_speed(uint8_t quarters) { speed_ = SpeedQuarters[SpeedIndex(quarters)]; }

// Takes one key; false when the session ends, with the end in *end.
bool Session::Key(End* end) {
  const uint8_t key = dos::ReadKey();
  const uint8_t scan = key == 0 ? dos::ReadKey() : 0;
  Request request;
  if (key >= '0' && key <= '9') {
    if (entry_.size() < MostDigits && !(entry_.empty() && key == '0'))
      entry_ += static_cast<char>(key);
    State();
    return true;
  }
  if (!entry_.empty() && (key == KeyBackspace || key == KeyEscape || key == KeyEnter)) {
    if (key == KeyEnter) {
      request.action = Action::GoTo;
      request.value = std::atoi(entry_.c_str());
    }
    if (key == KeyBackspace) {
      entry_.pop_back();
    } else {
      entry_.clear();
    }
    if (request.action == Action::None) {
      State();
      return true;
    }
    return Do(request, end);
  }
  if (key == KeyEscape || key == 'q' || key == 'Q') {
    request.action = Action::Quit;
  } else if (key == ' ') {
    request.action = Action::PauseOrPlay;
  } else if (key == '.' || (key == 0 && scan == ScanRight)) {
    request.action = Action::StepForward;
  } else if (key == 0 && scan == ScanLeft) {
    request.action = Action::StepBack;
  } else if (key == 0 && scan == ScanHome) {
    request.action = Action::First;
  } else if (key == 0 && scan == ScanEnd) {
    request.action = Action::Last;
  } else if (key == '+' || key == '=') {
    request.action = Action::Faster;
  } else if (key == '-' || key == '_') {
    request.action = Action::Slower;
  } else if (key == 'f' || key == 'F' || (key == 0 && scan == ScanF11)) {
    request.action = Action::Fullscreen;
  } else if (key == 'l' || key == 'L') {
    request.action = Action::ToggleLoop;
  }
  return Do(request, end);
}

// Does what a key or the shell asked for; false when the session ends, with the end in *end.
bool Session::Do(const Request& request, End* end) {
  bool going = true;
  switch (request.action) {
    case Action::None:
      return true;
    case Action::Quit:
      *end = End::Quit;
      return false;
    case Action::PauseOrPlay:
      if (ended_) {
        paused_ = false;
        going = Start();
      } else {
        paused_ = !paused_;
      }
      break;
    case Action::StepForward:
      going = StepForward();
      break;
    case Action::StepBack:
      paused_ = true;
      if (shown_ > first_) going = GoTo(static_cast<uint16_t>(shown_ - 1));
      break;
    case Action::First:
      going = GoTo(first_);
      break;
    case Action::Last:
      going = GoTo(file_.Header().frames);
      break;
    case Action::GoTo:
      going = GoTo(static_cast<uint16_t>(request.value < 0            ? 0
                                         : request.value > UINT16_MAX ? UINT16_MAX
                                                                      : request.value));
      break;
    case Action::Faster:
    case Action::Slower: {
      const size_t i = SpeedIndex(speed_);
      if (request.action == Action::Faster && i + 1 < SpeedCount) speed_ = SpeedQuarters[i + 1];
      if (request.action == Action::Slower && i > 0) speed_ = SpeedQuarters[i - 1];
      break;
    }
    case Action::Speed:
      set_speed(static_cast<uint8_t>(request.value < 0     ? 0
                                     : request.value > 255 ? 255
                                                           : request.value));
      break;
    case Action::Fullscreen:
      shell_.ToggleFullscreen();
      break;
    case Action::Loop:
    case Action::ToggleLoop: {
      const bool on = request.action == Action::Loop ? request.value != 0 : !loop_;
      const bool turnedOn = on && !loop_;
      loop_ = on;
      if (ended_ && turnedOn && !paused_) going = Start();
      break;
    }
    case Action::EachFrame:
      if (request.sink != nullptr) going = Walk(*request.sink);
      break;
  }
  if (!going) {
    *end = End::Failed;
    return false;
  }
  State();
  return true;
}

View Session::view() const {
  View v;
  v.name = name_;
  v.frame = shown_;
  v.frames = file_.Header().frames;
  v.first = first_;
  v.ended = ended_;
  v.paused = paused_;
  v.loop = loop_;
  v.speed = speed_;
  v.frameHundredths =
      static_cast<uint16_t>(FrameThreshold(animation_ != nullptr ? animation_->speed : 0) + 1);
  v.entry = entry_;
  return v;
}

void Session::State() { shell_.State(view()); }

}  // namespace viewer
