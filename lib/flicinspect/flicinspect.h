// flicinspect: reads an FLI/FLC file with the player's own reader and reports what the
// reader makes of every frame and chunk.
//
// The frames are read through the program's file table by the reader's own walk
// (FlicAnimation::ReadFrame, flic/read_frame.h), with an observer that notes each step:
// the prefix chunks skipped and the table's answers to their seeks, each frame's header,
// every chunk handed to its decoder and where the decoder stopped, and why the walk
// stops. So the pictures and palettes it produces are the reader's, and where a chunk's
// size disagrees with what its decoder consumed, the report says where the reader found
// the next chunk header.
#ifndef LIB_FLICINSPECT_FLICINSPECT_H
#define LIB_FLICINSPECT_FLICINSPECT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flic/records.h"

class FlicAnimation;

namespace flicinspect {

struct ChunkInfo {
  uint32_t offset;    // of its header in the file
  uint32_t size;      // its size field
  uint16_t type;      // 0 when its header could not be read
  uint32_t consumed;  // bytes the reader took for it, header included
  bool headerRead;    // false: its header ran past the frame's data
  bool overrun;       // a read of the chunk ran past the frame's data
};

struct FrameInfo {
  unsigned number;     // counted from 1
  uint32_t offset;     // of its frame header in the file
  uint32_t size;       // its size field
  uint16_t type;       // its type field (FrameType in files written to the format)
  uint16_t chunks;     // its chunk count field
  unsigned prefixes;   // prefix chunks skipped right before it
  uint32_t dataBytes;  // bytes after its header (size - 16, 0 for a frame without data)
  std::vector<ChunkInfo> chunkList;  // the chunks the reader read, in order
  uint32_t readCursor;               // where the decoding stopped in the frame's data
  bool overrun;                      // a read ran past the frame's data
};

// Why the walk ended before the header's frame count.
enum class Stop {
  Complete,       // every one of the header's frames was decoded
  NoFrameHeader,  // fewer than 16 bytes were left for a frame header
  BadPrefix,      // a prefix chunk whose size would not move the reader forward
  TooLarge,       // a frame with more than MaxFrameDataBytes of data
  NoMemory,       // no memory for a frame's data
  Truncated,      // a frame's data runs past the end of the file
  Unread,         // the bytes could not be put in the file table to be read
};

// The kinds of warning: where this reader reads a file otherwise than other readers, or
// otherwise than its writer may have meant.
enum class Issue {
  Stopped,      // the reader stops before the header's frame count (the report's stop)
  RefusedSeek,  // prefix chunks whose skip the file table refused
  NoFrames,     // the header names no frames
  NoPicture,    // no frame holds a picture
  LatePicture,  // frames before the first that holds a picture (Report::firstPicture)
  // About one frame each, and gathered by GroupedWarnings into one line per kind when
  // several frames have them: a frame that names more chunks than its data holds, a chunk
  // that reads past the frame's data, a chunk whose size is above or below what its
  // decoder read (chunk: its index in the frame's chunkList), bytes after the last chunk.
  MissingChunks,
  ChunkOverrun,
  ChunkPadding,
  ChunkBelowRead,
  FramePadding,
  SixBitPalettes,    // in an FLC file: count palette chunks of type 11, the first in frame
  EightBitPalettes,  // in an FLI file: count palette chunks of type 4, the first in frame
  HighPalette,       // frame leaves palette values above 63
  WordDeltas,        // in an FLI file: count word-delta chunks, the first in frame
  OddFrameTypes,     // count frames of a type other than FrameType, the first frame
  ExtraFrames,       // frames after the header's count (Report::extraFrames, ringFrame)
  TrailingBytes,     // bytes after the last frame, not all zero (Report::trailingBytes)
};

// One warning: its kind and what it is about. The rest of what it says comes from the
// report it belongs to; Text gives it in words.
struct Warning {
  Issue issue;
  unsigned frame = 0;  // the frame it is about, or the first of those it counts; 0: none
  size_t chunk = 0;    // the chunk's index in that frame's chunkList, for the chunk kinds
  unsigned count = 0;  // how many chunks or frames, for the kinds that count them
};

// A frame, or part of one, that the reader does not decode as the file's writer meant
// it: the frame, and one sentence that says why.
struct Loss {
  unsigned frame;
  std::string text;
};

struct Report {
  uint32_t fileBytes = 0;
  bool headerComplete = false;  // the file holds the 128 header bytes
  FlicHeader header{};
  bool known = false;        // FLI or FLC magic
  bool pictureMade = false;  // a frame buffer of width x height could be made
  uint16_t speedMs = 0;      // the header's speed as the player keeps it

  std::vector<FrameInfo> frames;  // the frames decoded, in order
  Stop stop = Stop::Complete;
  uint32_t stopOffset = 0;    // where the frame that stopped the walk begins
  uint32_t stopSize = 0;      // its size field
  unsigned firstPicture = 0;  // the frame after which a picture was ready; 0: none

  uint32_t end = 0;            // offset after the last frame decoded
  unsigned extraFrames = 0;    // whole frames after it, never read by the reader
  bool ringFrame = false;      // the first of them turns the last picture into the first
  uint32_t trailingBytes = 0;  // bytes after those frames
  bool trailingZero = true;    // all of them zero

  // Prefix chunks whose skip the file table refused, so that the reader read on right
  // after their header; the first of them at refusedOffset, with its size field.
  unsigned refusedSeeks = 0;
  uint32_t refusedOffset = 0;
  uint32_t refusedSize = 0;
  bool extendedMemory = false;  // the table held the file in extended memory (not on disk)

  std::vector<Warning> warnings;  // where this reader differs from other readers, in order

  // At most one for each frame decoded (the first cause in it: a chunk that runs past the
  // frame's data, chunks its data does not hold, or padding inside a chunk that the reader
  // takes as the next chunk's header), in order; then, when the reader stopped before the
  // header's frame count, one for the frame it stopped at. Padding after a frame's last
  // chunk is no loss: the reader ignores it.
  std::vector<Loss> losses;
};

// Called after each decoded frame with its report and the animation holding the picture
// and palette the reader leaves after it.
using FrameCallback = std::function<void(const FrameInfo&, const FlicAnimation&)>;

// Both need the program-wide objects (StartProgram); the table holds files in extended
// memory once it has found the driver (FileTable::DetectXms), as the tools have it do.
//
// The file open in the table at slot, read-only as the player opens it; file is the whole
// of it as the table holds it (AnimationFile::ReadAll), for what the reader itself does
// not read (the header's fields, what follows the frames). The reader's walk reads the
// frames through the slot, from where the header's read leaves the position, and leaves
// the position anywhere: another animation of the slot that has read a frame must be made
// anew afterwards (AnimationFile::Restart); one not yet started seeks to its first frame.
Report Analyse(const std::vector<uint8_t>& file, int16_t slot, const FrameCallback& onFrame = {});
// Bytes that no slot holds: they are written to a temporary file, which the table opens as
// the player opens its file (into extended memory when there is a driver), and read from
// there. When that cannot be done the report stops with Stop::Unread.
Report Analyse(const std::vector<uint8_t>& file, const FrameCallback& onFrame = {});

// One warning of the report in words.
std::string Text(const Report& report, const Warning& warning);

// The warnings in words, with those of one kind about several frames in one line: how
// many frames, the first few frame numbers, "and N more", and the first of them in full.
std::vector<std::string> GroupedWarnings(const Report& report);

// A chunk type by what the reader does with it: "palette-8", "line-delta", ... "skipped".
const char* ChunkName(uint16_t type);

// The reasons the player would not play a file of this report with the given accepted
// length, one sentence each; empty when it plays the file.
std::vector<std::string> PlayerRefusals(const Report& report, uint32_t expectedLength);

// The summary that flicdump --info prints for a file, named name on its first line:
// header, frames, chunks, what follows the frames, the player's verdict and the warnings
// (perFrame: one line per frame too), each line ending in a newline.
std::string InfoText(const Report& report, const std::string& name, bool perFrame);

// The header's speed and the period at which the player shows the frames, in the words
// of every tool, after "speed ": "70 ms: shown every 80 ms"; for an FLI file "5 ticks of
// 1/70 s (71 ms): shown every 80 ms"; for an FLC speed beyond 16 bits "70 ms (the
// header's 65,606, its low 16 bits): ..."; at the player's longest period "50000 ms: shown
// every 29,010 ms, the longest the player waits".
std::string SpeedWords(const FlicHeader& header);

// A number with thousands separators: 611,310.
std::string Grouped(uint64_t n);

}  // namespace flicinspect

#endif
