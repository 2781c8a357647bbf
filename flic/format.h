// The numbers of the FLI/FLC format as this program reads and writes it, and the limits
// of its reader: the one place for the reader, the encoder and the inspection of files.
#ifndef FLIC_FORMAT_H
#define FLIC_FORMAT_H

#include <stdint.h>

// The header's magic numbers, the only files played.
constexpr uint16_t FliMagic = 0xAF11;  // palette components 0-63, speed in ticks of 1/70 s
constexpr uint16_t FlcMagic = 0xAF12;  // palette components 0-255, speed in milliseconds

// The type of a frame header. Writers mark frames with FrameType; the reader skips
// prefix chunks and reads a header of any other type as a frame.
constexpr uint16_t FrameType = 0xF1FA;
constexpr uint16_t PrefixChunkType = 0xF100;

// The records: the file's header, then frames, each a frame header and its chunks, each
// a chunk header and its payload.
constexpr uint16_t FlicHeaderSize = 128;
constexpr uint16_t FrameHeaderSize = 16;
constexpr uint16_t ChunkHeaderSize = 6;

// Chunk types this reader decodes; it skips the others by their size.
enum ChunkType : uint16_t {
  ChunkColor256 = 4,    // palette, 8-bit components
  ChunkDeltaWord = 7,   // word-oriented delta
  ChunkColor64 = 11,    // palette, 6-bit components
  ChunkDeltaLine = 12,  // line-compressed delta
  ChunkBlack = 13,
  ChunkByteRun = 15,
  ChunkCopy = 16,
  ChunkStamp = 18,  // postage stamp: copied like ChunkCopy
};

constexpr uint16_t PaletteBytes = 768;  // 256 entries of red, green, blue

// The most data one frame may hold (its bytes after the frame header): the reader takes
// it with one file-table read of a 16-bit count whose result comes back in 16 bits, where
// 65,535 would read as -1 (and a disk-backed slot delivers nothing for that count).
constexpr uint32_t MaxFrameDataBytes = 65534;
// The largest picture: one far block whose every byte a 16-bit count can cover, so that
// the whole picture is one fill and every row offset fits a 16-bit offset.
constexpr uint32_t MaxPictureBytes = 65535;

#endif
