// The records of an FLI/FLC file, little-endian. They are read byte by byte from the
// file's bytes, so nothing here depends on the host's byte order or padding.
#ifndef FLIC_RECORDS_H
#define FLIC_RECORDS_H

#include <stdint.h>

#include "flic/format.h"

inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Header fields at their offsets in the first 128 bytes of the file.
struct FlicHeader {
  uint32_t size;    // 0: length of the file; not read
  uint16_t magic;   // 4
  uint16_t frames;  // 6
  uint16_t width;   // 8
  uint16_t height;  // 10
  uint16_t depth;   // 12: not read
  uint16_t flags;   // 14: not read
  uint32_t speed;   // 16: FLI ticks of 1/70 s (32 bits), FLC milliseconds (low 16 bits used)
};
inline FlicHeader ParseFlicHeader(const uint8_t* p) {
  return FlicHeader{LoadU32(p),      LoadU16(p + 4),  LoadU16(p + 6),  LoadU16(p + 8),
                    LoadU16(p + 10), LoadU16(p + 12), LoadU16(p + 14), LoadU32(p + 16)};
}
// True for the FLI and FLC magic numbers, the only files played.
inline bool IsFlicMagic(uint16_t magic) { return magic == FliMagic || magic == FlcMagic; }

struct FrameHeader {
  uint32_t size;    // length of the frame including this header
  uint16_t type;    // PrefixChunkType: skipped; anything else is a frame
  uint16_t chunks;  // number of chunks in the frame
};
inline FrameHeader ParseFrameHeader(const uint8_t* p) {
  return FrameHeader{LoadU32(p), LoadU16(p + 4), LoadU16(p + 6)};
}

struct ChunkHeader {
  uint32_t size;  // length of the chunk including this header
  uint16_t type;
};
inline ChunkHeader ParseChunkHeader(const uint8_t* p) {
  return ChunkHeader{LoadU32(p), LoadU16(p + 4)};
}

#endif
