// FlicAnimation: the reader of FLI/FLC files and its chunk decoders.
//
// Each NextFrame call reads the next frame's header and its whole data into one far
// block, then hands the chunks to their decoders in order; each chunk header is read
// where the previous decoder stopped. The decoders change palette and frameBuffer in place.
#ifndef FLIC_FLIC_ANIMATION_H
#define FLIC_FLIC_ANIMATION_H

#include <stdint.h>

#include "flic/animation.h"
#include "flic/records.h"
#include "platform/far.h"

class FlicAnimation final : public Animation {
 public:
  // The object, or null when there is no memory for it or for its frame buffer, and when
  // width x height is 0 or above MaxPictureBytes (no frame buffer is made for those).
  static FlicAnimation* Create(uint16_t width, uint16_t height, uint16_t frameCount,
                               uint16_t speed);
  // The animation of a file whose header is h, made as the player makes it: Create with
  // the header's width, height, frame count and speed in milliseconds, paletteMode 1 for
  // an FLC file (8-bit palette components) and 2 for an FLI file, bound to the file's
  // slot. Null as for Create. The caller has checked h's magic.
  static FlicAnimation* ForFile(const FlicHeader& h, int16_t slot);
  // Releases an object from Create (and its frame buffer); null does nothing.
  static void Destroy(FlicAnimation* animation);

  // frameData starts null and empty; NextFrame sets the four frame fields for every frame.
  FlicAnimation(uint16_t width_, uint16_t height_, uint16_t frameCount_, uint16_t speed_)
      : Animation(width_, height_, frameCount_, speed_),
        frameData(FarNull()),
        readCursor(0),
        frameDataLength(0),
        overrun(false) {}

  // 1 when a frame was decoded; 0 once all frameCount frames were delivered, and when a
  // frame cannot be read (busy then stays 1).
  int16_t NextFrame() override;
  // NextFrame's own walk, telling observer what it meets on the way: NextFrame is
  // ReadFrame with an observer that notes nothing. Defined in flic/read_frame.h, which
  // also says what an observer is told.
  template <class Observer>
  int16_t ReadFrame(Observer& observer);

  // Copies count bytes of the frame's data at readCursor to destination, or skips them
  // when destination is null; readCursor advances by count. Nothing beyond the frame's
  // data is ever read: the rule for a request that runs past it is ChunkInput's
  // (flic/chunk_access.h), which every read of a chunk goes through.
  void ReadChunkData(FarPtr destination, uint32_t count);

  // Reads the chunk header at readCursor into header and hands the chunk to its decoder
  // by type (a type that is not decoded is skipped by its size). The next chunk header
  // lies where the decoder stopped. False, with nothing decoded, when the header itself
  // ran past the frame's data.
  bool DecodeChunk(ChunkHeader& header);

  // The chunk decoders, called by DecodeChunk by chunk type.
  void DecodeColor();
  void DecodeDelta(int16_t wordForm);
  void DecodeBlack();
  void DecodeCopy(uint32_t count);
  void DecodeByteRun();

  FarPtr frameData;    // the frame's bytes after its 16-byte header; null for a frame without data
  int32_t readCursor;  // offset in frameData of the next byte ReadChunkData delivers

  // Bounds of the frame being decoded (not part of the file format): the number of
  // bytes in frameData, and whether a read has run past them.
  uint32_t frameDataLength;
  bool overrun;

 private:
  // The next frame header from the file into header; false when 16 bytes did not arrive.
  bool ReadFrameHeader(FrameHeader& header);
};

#endif
