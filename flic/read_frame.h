// FlicAnimation::ReadFrame: the walk of the file's frames, which NextFrame is, and which
// tells an observer what it meets on its way.
//
// The frames follow the file's header in sequence; prefix chunks before a frame are
// skipped by their size; a frame's whole data is read into one far block, and its chunks
// are handed to their decoders in order, each chunk header read where the previous
// decoder stopped (DecodeChunk).
//
// NextFrame walks with NoObserver, whose calls are empty and vanish: the player's reader
// is this walk and nothing more. The tools' inspection of files (lib/flicinspect) walks
// with an observer that notes every step, so what it reports is what the reader does.
// An observer has these members, called in the order of the walk:
//
//   void Start(int32_t position)   the file table's answer to the seek to the first
//                                  frame (offset 128), made by the first call; -1 when the
//                                  table refused it, which leaves the position where it was
//   void Prefix(const FrameHeader& h, int32_t position)
//                                  a prefix chunk's header was read, and the table's
//                                  answer to the seek past its h.size - 16 further bytes
//   void Frame(const FrameHeader& h)   the header of the frame that is read
//   void Missing()                 no 16 bytes for a frame header (at the start of a frame
//                                  or after a prefix chunk): there is no further frame
//   void Refused(FrameRefusal why, const FrameHeader& h)
//                                  the walk stops at this header (see FrameRefusal)
//   void Chunk(uint32_t start, const ChunkHeader* h, uint32_t end, bool overrun)
//                                  a chunk whose header begins at start in the frame's data
//                                  was handed to its decoder, which stopped at end; h is
//                                  null when the header itself ran past the frame's data.
//                                  overrun: a read of it ran past the data, which ends the
//                                  frame's chunks
//   void Done(uint32_t cursor, bool overrun)
//                                  the frame was decoded; its chunks ended at cursor
//
// A call that returns 0 ends with Missing or Refused, or with no call at all once the
// header's frame count has been delivered.
#ifndef FLIC_READ_FRAME_H
#define FLIC_READ_FRAME_H

#include <stdint.h>

#include "flic/flic_animation.h"
#include "flic/records.h"
#include "platform/dos.h"
#include "platform/far.h"
#include "resfile/file_table.h"

// Why the walk stops at a header it has read.
enum class FrameRefusal : uint8_t {
  // A prefix chunk smaller than its own header, or one whose skip would come out as a
  // negative 32-bit offset, would send the reader backwards, in the worst case onto the
  // same header for ever: it is taken as the end of the frames.
  BadPrefix,
  TooLarge,  // a frame with more than MaxFrameDataBytes of data
  NoMemory,  // no far block for the frame's data
  Short,     // the file table delivered less of the frame's data than its size names
};

// The observer of the player's own walk: nothing is noted.
struct NoObserver {
  void Start(int32_t) {}
  void Prefix(const FrameHeader&, int32_t) {}
  void Frame(const FrameHeader&) {}
  void Missing() {}
  void Refused(FrameRefusal, const FrameHeader&) {}
  void Chunk(uint32_t, const ChunkHeader*, uint32_t, bool) {}
  void Done(uint32_t, bool) {}
};

namespace flicwalk {

// currentFrame counts in 16 bits. After frame 65,535 of an animation of that many frames
// it would come round to 0, and the next call would start again at the first frame, for
// ever. It stays at 65,535 instead, and the file is left at its end, so that every later
// call finds no frame header and gives 0.
constexpr uint16_t LastCountableFrame = 0xFFFF;

// The largest skip that the relative Seek of a prefix chunk takes as a forward move.
constexpr uint32_t MaxPrefixSkip = 0x7FFFFFFF;

}  // namespace flicwalk

template <class Observer>
int16_t FlicAnimation::ReadFrame(Observer& observer) {
  if (currentFrame == 0) {
    observer.Start(Files().Seek(fileSlot, FlicHeaderSize, dos::SeekFromStart));
    currentFrame = 1;
  }
  if (currentFrame > frameCount) return 0;
  busy = 1;

  FrameHeader header;
  if (!ReadFrameHeader(header)) {
    observer.Missing();
    return 0;
  }
  while (header.type == PrefixChunkType) {
    if (header.size < FrameHeaderSize || header.size - FrameHeaderSize > flicwalk::MaxPrefixSkip) {
      observer.Refused(FrameRefusal::BadPrefix, header);
      return 0;
    }
    observer.Prefix(header,
                    Files().Seek(fileSlot, static_cast<int32_t>(header.size - FrameHeaderSize),
                                 dos::SeekFromCurrent));
    if (!ReadFrameHeader(header)) {
      observer.Missing();
      return 0;
    }
  }
  observer.Frame(header);

  frameData = FarNull();
  frameDataLength = 0;
  if (header.size > FrameHeaderSize) {
    const uint32_t length = header.size - FrameHeaderSize;
    if (length > MaxFrameDataBytes) {
      observer.Refused(FrameRefusal::TooLarge, header);
      return 0;
    }
    frameData = platform::FarAlloc(length);
    if (FarIsNull(frameData)) {
      observer.Refused(FrameRefusal::NoMemory, header);
      return 0;
    }
    const uint16_t count = static_cast<uint16_t>(length);
    // The result is a byte count of up to 65,534 in 16 bits; -1 (0xFFFF) never equals count.
    const int16_t got = Files().Read(fileSlot, frameData, count);
    if (static_cast<uint16_t>(got) != count) {
      platform::FarFree(frameData);
      frameData = FarNull();
      observer.Refused(FrameRefusal::Short, header);
      return 0;
    }
    frameDataLength = length;
  }
  readCursor = 0;
  overrun = false;

  // Once a read has run past the frame's data, no further chunk is handed out; the frame
  // still counts.
  for (uint16_t chunk = 0; chunk < header.chunks && !overrun; ++chunk) {
    const uint32_t start = static_cast<uint32_t>(readCursor);
    ChunkHeader chunkHeader;
    const bool read = DecodeChunk(chunkHeader);
    observer.Chunk(start, read ? &chunkHeader : nullptr, static_cast<uint32_t>(readCursor),
                   overrun);
  }
  observer.Done(static_cast<uint32_t>(readCursor), overrun);

  if (currentFrame == flicwalk::LastCountableFrame) {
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

#endif
