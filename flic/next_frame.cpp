// FlicAnimation::NextFrame: the frames in sequence from the end of the file's header,
// prefix chunks skipped, each frame's data read whole and its chunks decoded in order
// (the walk is flic/read_frame.h's).
#include "flic/flic_animation.h"
#include "flic/read_frame.h"
#include "platform/far.h"
#include "resfile/file_table.h"

bool FlicAnimation::ReadFrameHeader(FrameHeader& header) {
  uint8_t raw[FrameHeaderSize];
  const int16_t got = Files().Read(fileSlot, FarFromNear(raw, FrameHeaderSize), FrameHeaderSize);
  if (got != FrameHeaderSize) return false;
  header = ParseFrameHeader(raw);
  return true;
}

int16_t FlicAnimation::NextFrame() {
  NoObserver nothing;
  return ReadFrame(nothing);
}
