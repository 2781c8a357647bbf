// flicinspect: walks an FLI/FLC file held in memory the way the player's reader does and
// reports what the reader makes of every frame and chunk.
//
// The frames are walked with the reader's rules (frames in sequence from offset 128, prefix
// chunks skipped, only the header's `frames` frames, each frame's data taken whole) and
// every chunk is handed to the reader's own decoders on a FlicAnimation of the file's
// size, exactly as the reader hands it; the analysis only notes where each decoder
// stopped. So the pictures and palettes it produces are the reader's, and where a chunk's
// size disagrees with what its decoder consumed, the report says where the reader found
// the next chunk header.
#ifndef TOOLS_FLICINSPECT_H
#define TOOLS_FLICINSPECT_H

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
  uint16_t type;       // its type field (0xF1FA in files written to the format)
  uint16_t chunks;     // its chunk count field
  unsigned prefixes;   // prefix chunks skipped right before it
  uint32_t dataBytes;  // bytes after its header (size - 16, 0 for a frame without data)
  std::vector<ChunkInfo> chunkList;  // the chunks the reader read, in order
  uint32_t readCursor;               // where the decoding stopped in the frame's data
  bool overrun;                      // a read ran past the frame's data
};

// What the file table does with a seek that it refuses, which decides where the reader
// goes on after a prefix chunk whose skip runs to the end of the file or past it (the
// reader does not look at the seek's result). A file held in extended memory takes a
// seek only to one of its bytes, so the reader reads on right after the prefix chunk's
// header; a file read from disk takes any position up to 2^31 - 1, where a read finds
// nothing.
enum class Holding { ExtendedMemory, Disk };

// Why the walk ended before the header's frame count.
enum class Stop {
  Complete,       // every one of the header's frames was decoded
  NoFrameHeader,  // fewer than 16 bytes were left for a frame header
  BadPrefix,      // a prefix chunk whose size would not move the reader forward
  TooLarge,       // a frame with 65,535 bytes of data or more
  Truncated,      // a frame's data runs past the end of the file
};

// The warnings that a file can give about each of many frames, which GroupedWarnings
// gathers into one line per kind; Other for the rest.
enum class Issue { Other, MissingChunks, ChunkOverrun, ChunkPadding, ChunkBelowRead, FramePadding };

struct WarningTag {
  Issue issue;
  unsigned frame;  // the frame it is about; 0 for Other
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

  unsigned refusedSeeks = 0;  // prefix chunks after which the reader read on at once

  std::vector<std::string> warnings;  // where this reader differs from other readers
  std::vector<WarningTag> tags;       // one for each warning, in the same order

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

Report Analyse(const std::vector<uint8_t>& file, const FrameCallback& onFrame = {},
               Holding holding = Holding::ExtendedMemory);

// The warnings with those of one kind about several frames in one line: how many frames,
// the first few frame numbers, "and N more", and the first of them in full.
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

// A number with thousands separators: 611,310.
std::string Grouped(uint64_t n);

}  // namespace flicinspect

#endif
