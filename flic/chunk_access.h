// The decoders' side of a chunk: its payload read from the frame's data, and the writes
// into the picture.
//
// Every read of the frame's data goes through a ChunkInput (ReadChunkData included), and
// this is its one rule: nothing beyond the frame's data is read. A request for more bytes
// than remain (or for any byte of a frame without data) copies nothing, leaves the cursor
// where it is and marks the frame as overrun; from then on every request of that frame
// does nothing and reads as 0, the decoders leave their loops and NextFrame hands out no
// further chunk. The cursor never passes the frame's length, which stays below 65,535,
// so no sum wraps and a copy's count fits 16 bits.
//
// A decoder reads a few bytes for every packet, so it holds the read position in its
// ChunkInput while it runs rather than going back to the object's fields for each byte;
// readCursor and overrun are the object's again when the ChunkInput goes out of scope.
#ifndef FLIC_CHUNK_ACCESS_H
#define FLIC_CHUNK_ACCESS_H

#include <stdint.h>

#include "flic/flic_animation.h"
#include "platform/far.h"

// The calls made for every packet are compiled into the decoders' loops in every build,
// the size-optimized real-mode one included: there a call would cost more than the work.
#define FLIC_PACKET_CALL inline __attribute__((always_inline))

class ChunkInput {
 public:
  explicit ChunkInput(FlicAnimation& a)
      : animation_(a),
        data_(a.frameData),
        cursor_(static_cast<uint32_t>(a.readCursor)),
        left_(a.overrun || FarIsNull(a.frameData) ? 0 : a.frameDataLength - cursor_),
        overrun_(a.overrun) {}
  ~ChunkInput() {
    animation_.readCursor = static_cast<int32_t>(cursor_);
    animation_.overrun = overrun_;
  }
  ChunkInput(const ChunkInput&) = delete;
  ChunkInput& operator=(const ChunkInput&) = delete;

  FLIC_PACKET_CALL bool Overrun() const { return overrun_; }

  // The packet loops' fast path runs on a cursor of its own: Cursor() to start it, End()
  // the offset where the readable bytes end (the cursor itself once the frame has
  // overrun), Data() the frame's data (for FarWindow: the loop keeps its own copies, which
  // the picture's byte stores cannot alias), and MoveTo the cursor where it stopped.
  FLIC_PACKET_CALL uint32_t Cursor() const { return cursor_; }
  FLIC_PACKET_CALL uint32_t End() const { return cursor_ + left_; }
  FLIC_PACKET_CALL FarPtr Data() const { return data_; }
  FLIC_PACKET_CALL void MoveTo(uint32_t cursor) {
    left_ -= cursor - cursor_;
    cursor_ = cursor;
  }

  // One byte, or one little-endian word; 0 once the frame has overrun.
  FLIC_PACKET_CALL uint8_t Byte() {
    if (left_ == 0) return Overran();
    const uint8_t v = FarGet8(FarAdd(data_, static_cast<uint16_t>(cursor_)));
    cursor_ += 1;
    left_ -= 1;
    return v;
  }
  // Two bytes, as two calls of Byte() would read them, with one access when both are there.
  FLIC_PACKET_CALL void Pair(uint8_t& first, uint8_t& second) {
    if (left_ < 2) {
      first = Byte();
      second = Byte();
      return;
    }
    const uint16_t v = FarGet16(FarAdd(data_, static_cast<uint16_t>(cursor_)));
    cursor_ += 2;
    left_ -= 2;
    first = static_cast<uint8_t>(v);
    second = static_cast<uint8_t>(v >> 8);
  }
  FLIC_PACKET_CALL uint16_t Word() {
    if (left_ < 2) return Overran();
    const uint16_t v = FarGet16(FarAdd(data_, static_cast<uint16_t>(cursor_)));
    cursor_ += 2;
    left_ -= 2;
    return v;
  }
  // count bytes to destination, or past them when destination is null. The count of a
  // copy fits 16 bits whenever it succeeds: the frame's data is smaller than 64 KB.
  FLIC_PACKET_CALL void Read(FarPtr destination, uint32_t count) {
    if (count > left_) {
      Overran();
      return;
    }
    if (!FarIsNull(destination) && count != 0) {
      FarCopy(destination, FarAdd(data_, static_cast<uint16_t>(cursor_)),
              static_cast<uint16_t>(count));
    }
    cursor_ += count;
    left_ -= count;
  }

 private:
  FLIC_PACKET_CALL uint8_t Overran() {
    overrun_ = true;
    left_ = 0;
    return 0;
  }

  FlicAnimation& animation_;
  const FarPtr data_;
  uint32_t cursor_;  // readCursor
  uint32_t left_;    // bytes that may still be read: 0 once overrun
  bool overrun_;
};

// Writes into frameBuffer, clipped at the end of the picture.
//
// Packets that run past the last pixel lie outside the format, but common encoders write
// them: their line deltas store one pixel beyond the right edge, which on the last row
// lies beyond the buffer. So such a packet is stored up to the last pixel, its remaining
// bytes are consumed from the chunk without being stored, and the chunk decodes on.
// Positions are 32-bit, so no packet or row skip wraps around into the picture.
class PictureOutput {
 public:
  explicit PictureOutput(const Animation& a) : picture_(a.frameBuffer), size_(a.PictureBytes()) {}

  uint32_t Size() const { return size_; }

  // The picture, for the packet loops' fast path (see ChunkInput::Data).
  FLIC_PACKET_CALL FarPtr Picture() const { return picture_; }

  // The position, or the end of the picture when the position lies beyond it.
  FLIC_PACKET_CALL uint32_t Clamp(uint32_t position) const {
    return position < size_ ? position : size_;
  }

  // Literals come straight from the frame's data into the picture, one copy per packet.
  FLIC_PACKET_CALL void Copy(ChunkInput& in, uint32_t position, uint32_t count) const {
    const uint32_t fit = Fitting(position, count);
    if (fit != 0) in.Read(FarAdd(picture_, static_cast<uint16_t>(position)), fit);
    if (fit != count) in.Read(FarNull(), count - fit);
  }

  // value count times from position on.
  FLIC_PACKET_CALL void Fill(uint32_t position, uint8_t value, uint32_t count) const {
    const uint32_t fit = Fitting(position, count);
    if (fit != 0) {
      FarFill(FarAdd(picture_, static_cast<uint16_t>(position)), value, static_cast<uint16_t>(fit));
    }
  }

  // The two bytes of word count times side by side. The word's low byte is the one that
  // came first in the file; it lands on the left pixel of each pair. A run clipped after
  // an odd number of bytes ends with that left pixel.
  FLIC_PACKET_CALL void FillWords(uint32_t position, uint16_t word, uint32_t count) const {
    const uint32_t fit = Fitting(position, count * 2);
    if (fit == 0) return;
    const FarPtr start = FarAdd(picture_, static_cast<uint16_t>(position));
    FarFillWord(start, word, static_cast<uint16_t>(fit / 2));
    if (fit % 2 != 0) {
      FarSet8(FarAdd(start, static_cast<uint16_t>(fit - 1)), static_cast<uint8_t>(word));
    }
  }

  // One pixel, when it lies inside the picture.
  FLIC_PACKET_CALL void Set(uint32_t position, uint8_t value) const {
    if (position < size_) FarSet8(FarAdd(picture_, static_cast<uint16_t>(position)), value);
  }

 private:
  // How many of count bytes from position on lie inside the picture.
  FLIC_PACKET_CALL uint32_t Fitting(uint32_t position, uint32_t count) const {
    if (position >= size_) return 0;
    const uint32_t room = size_ - position;
    return count < room ? count : room;
  }

  const FarPtr picture_;
  const uint32_t size_;
};

#endif
