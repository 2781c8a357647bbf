// FlicAnimation::NextFrame: the frames in sequence from the end of the file's header,
// prefix chunks skipped, each frame's data read whole and its chunks decoded in order.
#include "flic/flic_animation.h"
#include "platform/dos.h"
#include "platform/far.h"
#include "resfile/file_table.h"

namespace {

constexpr int32_t FirstFrameOffset = FlicHeaderSize;  // frames follow the header in sequence

// currentFrame counts in 16 bits. After frame 65,535 of an animation of that many frames
// it would come round to 0, and the next call would start again at the first frame, for
// ever. It stays at 65,535 instead, and the file is left at its end, so that every later
// call finds no frame header and gives 0.
constexpr uint16_t LastCountableFrame = 0xFFFF;

// The data of one frame is read with one FileTable::Read of a 16-bit count, whose result
// comes back as a 16-bit number: 65,535 would be indistinguishable from -1 (and a
// disk-backed slot delivers nothing for that count). Frames with that much data or more
// are not supported.
constexpr uint32_t FrameDataLimit = 65535;

// The largest skip that the relative Seek of a prefix chunk takes as a forward move.
constexpr uint32_t MaxPrefixSkip = 0x7FFFFFFF;

}  // namespace

bool FlicAnimation::ReadFrameHeader(FrameHeader& header) {
  uint8_t raw[FrameHeaderSize];
  const int16_t got = Files().Read(fileSlot, FarFromNear(raw, FrameHeaderSize), FrameHeaderSize);
  if (got != FrameHeaderSize) return false;
  header = ParseFrameHeader(raw);
  return true;
}

int16_t FlicAnimation::NextFrame() {
  if (currentFrame == 0) {
    Files().Seek(fileSlot, FirstFrameOffset, dos::SeekFromStart);
    currentFrame = 1;
  }
  if (currentFrame > frameCount) return 0;
  busy = 1;

  FrameHeader header;
  if (!ReadFrameHeader(header)) return 0;
  while (header.type == PrefixChunkType) {
    // A prefix chunk smaller than its own header, or one whose skip would come out as a
    // negative 32-bit offset, would send the reader backwards, in the worst case onto the
    // same header for ever: it is taken as the end of the frames.
    if (header.size < FrameHeaderSize || header.size - FrameHeaderSize > MaxPrefixSkip) return 0;
    Files().Seek(fileSlot, static_cast<int32_t>(header.size - FrameHeaderSize),
                 dos::SeekFromCurrent);
    if (!ReadFrameHeader(header)) return 0;
  }

  frameData = FarNull();
  frameDataLength = 0;
  if (header.size > FrameHeaderSize) {
    const uint32_t length = header.size - FrameHeaderSize;
    if (length >= FrameDataLimit) return 0;
    frameData = platform::FarAlloc(length);
    if (FarIsNull(frameData)) return 0;
    const uint16_t count = static_cast<uint16_t>(length);
    // The result is a byte count of up to 65,534 in 16 bits; -1 (0xFFFF) never equals count.
    const int16_t got = Files().Read(fileSlot, frameData, count);
    if (static_cast<uint16_t>(got) != count) {
      platform::FarFree(frameData);
      frameData = FarNull();
      return 0;
    }
    frameDataLength = length;
  }
  readCursor = 0;
  overrun = false;

  // Once a read has run past the frame's data, no further chunk is handed out; the frame
  // still counts.
  for (uint16_t chunk = 0; chunk < header.chunks && !overrun; ++chunk) {
    ChunkHeader chunkHeader;
    DecodeChunk(chunkHeader);
  }

  if (currentFrame == LastCountableFrame) {
    Files().Seek(fileSlot, 0, dos::SeekFromEnd);
  } else {
    currentFrame += 1;
  }
  busy = 0;
  platform::FarFree(frameData);
  frameData = FarNull();
  frameDataLength = 0;
  return 1;
}
