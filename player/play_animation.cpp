// The player's entry point, PlayerMain, and PlayAnimation: validation of the animation
// file and the timed playback loop.
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

constexpr uint16_t HeaderBufferSize = 512;

uint16_t PathBytes(const char* path) {
  uint16_t n = 0;
  while (path[n] != '\0') ++n;
  return static_cast<uint16_t>(n + 1);
}

// Calls NextFrame until a picture is ready. Ends also when NextFrame gives 0 first (no
// frames, no picture chunk, a frame that fails): false then, as there is nothing to show.
bool Prime(FlicAnimation& animation) {
  while (!animation.pictureReady) {
    if (animation.NextFrame() == 0) return animation.pictureReady != 0;
  }
  return true;
}

void Play(FlicAnimation& animation) {
  const uint16_t threshold = FrameThreshold(animation.speed);
  dos::TimeOfDay last{};
  if (ShowFrame(animation) == 1) last = dos::GetTime();
  for (;;) {
    dos::TimeOfDay now = dos::GetTime();
    if (threshold >= ElapsedHundredths(last, now)) continue;
    if (ShowFrame(animation) == 0) continue;
    last = dos::GetTime();
    if (animation.NextFrame() == 0) break;
  }
}

}  // namespace

void PlayAnimation(const char* path) {
  FileTable& files = Files();
  int16_t slot = files.Open(FarFromNear(const_cast<char*>(path), PathBytes(path)), ReadOnlyBinary);
  if (slot == -1) return;

  if (static_cast<uint32_t>(files.Length(slot)) != ExpectedAnimationLength) {
    files.Close(slot);
    return;
  }
  // A read that fails, or fills fewer than the 128 header bytes, leaves no header to take.
  uint8_t header[HeaderBufferSize];
  int16_t got = files.Read(slot, FarFromNear(header, HeaderBufferSize), HeaderBufferSize);
  if (got < static_cast<int16_t>(FlicHeaderSize)) {
    files.Close(slot);
    return;
  }
  FlicHeader h = ParseFlicHeader(header);
  if (!IsFlicMagic(h.magic)) {
    files.Close(slot);
    return;
  }
  FlicAnimation* animation = FlicAnimation::ForFile(h, slot);
  if (animation == nullptr) {
    files.Close(slot);
    return;
  }

  if (Prime(*animation)) {
    Play(*animation);
    dos::ReadKey();
  }
  files.Close(slot);
  FlicAnimation::Destroy(animation);
}

void PlayerMain() {
  Files().DetectXms();
  SetVideoMode(bios::ModeVga256);
  PlayAnimation(AnimationPath);
  SetVideoMode(bios::ModeText);
}
