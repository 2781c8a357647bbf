// flicenc: writes FLI and FLC animation files from a sequence of indexed pictures.
//
// Every frame is a picture of width x height palette indices and a palette of 256
// entries (red, green, blue, each 0-63). The encoder stores each frame as the smallest
// chunk that turns the previous picture into the new one, and a palette chunk only for
// the entries that changed. Chunk payloads hold exactly the bytes their decoders read,
// with no padding, so the player finds the next chunk header where a decoder stopped.
// Every frame has an even length: a frame that would be odd ends with one zero byte after
// its last chunk.
//
// The output depends on nothing but the input: the same frames give the same bytes.
#ifndef LIB_FLICENC_FLICENC_H
#define LIB_FLICENC_FLICENC_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flic/format.h"

namespace flicenc {

using Bytes = std::vector<uint8_t>;

enum class FileKind {
  Fli,  // magic 0xAF11, speed in ticks of 1/70 s, palette components stored as 0-63
  Flc,  // magic 0xAF12, speed in milliseconds, palette components stored as 0-255
};

// The format's numbers and the reader's limits are flic/format.h's: magics, record sizes,
// chunk types, MaxFrameDataBytes (the player reads a frame's data in one piece of at
// most 65,534 bytes) and MaxPictureBytes. The encoder's callers name these two by it too.
using ::MaxPictureBytes;
using ::PaletteBytes;

// How a frame's picture is stored.
enum class Picture : uint8_t {
  Auto,       // (a request only) the smallest of the kinds that fit the frame
  None,       // no picture chunk: the picture equals the previous one
  Black,      // type 13: every pixel 0; never for the first frame (it leaves the
              // player waiting for a picture)
  LineDelta,  // type 12
  WordDelta,  // type 7
  ByteRun,    // type 15
  Copy,       // type 16
};

const char* PictureName(Picture picture);

// What one frame became in the file.
struct FrameInfo {
  Picture picture;
  bool palette;       // a palette chunk was written
  size_t frameBytes;  // the frame's bytes in the file, header and pad byte included
};

// Payload builders. Each returns the chunk's payload without the chunk header. pixels,
// previous and current are width x height bytes, rows top to bottom.

// Palette packets for the entries of palette that differ from previous (all 256 when
// previous is null), components converted for the file kind; nullopt when no entry
// changed. Components must be 0-63.
std::optional<Bytes> EncodeColor(const uint8_t* previous, const uint8_t* palette, FileKind kind);
// Byte-run picture; nullopt when a row would need more than 255 packets.
std::optional<Bytes> EncodeByteRun(const uint8_t* pixels, uint16_t width, uint16_t height);
// Uncompressed picture.
Bytes EncodeCopy(const uint8_t* pixels, uint16_t width, uint16_t height);
// Line-form delta from previous to current; nullopt when a row would need more than 255
// packets. When nothing changed the payload names no lines.
std::optional<Bytes> EncodeLineDelta(const uint8_t* previous, const uint8_t* current,
                                     uint16_t width, uint16_t height);
// Word-form delta from previous to current; nullopt when a row would need more packets
// than a packet-count word holds. When nothing changed the payload names no lines.
std::optional<Bytes> EncodeWordDelta(const uint8_t* previous, const uint8_t* current,
                                     uint16_t width, uint16_t height);

// One frame as it stands in the file: its header, its chunks and the pad byte of an odd
// frame; or, when error is not empty, why the frame cannot be made (bytes is empty then).
struct EncodedFrame {
  Bytes bytes;
  FrameInfo info;
  std::string error;  // "the frame needs 65,600 bytes of data, more than the player reads"
};

// Encodes one frame (pixels and palette as for Encoder::AddFrame) against the picture and
// palette the frames before it leave (both null for the first frame). It throws nothing:
// invalid input (a picture size the player cannot hold, a component above 63, a picture
// kind that cannot store the frame, a frame too large for the player) comes back as the
// frame's error. Frames encoded this way may be made in any order, or at once on several
// threads, and appended in order with Encoder::AppendFrame or put after FileHeader.
EncodedFrame EncodeFrame(FileKind kind, uint16_t width, uint16_t height,
                         const uint8_t* previousPixels, const uint8_t* previousPalette,
                         const uint8_t* pixels, const uint8_t* palette, bool allowWordDelta,
                         Picture request);

// The 128-byte header of a file of frames frames (at most 65,535) and frameBytes bytes of
// frames after it.
Bytes FileHeader(FileKind kind, uint16_t width, uint16_t height, uint32_t speed, uint16_t frames,
                 size_t frameBytes);

// Builds a file frame by frame, for programs that hold a whole animation and want
// exceptions: invalid input (as for EncodeFrame, and a wrong size or more than 65,535
// frames) throws std::invalid_argument, or std::length_error for a frame too large for
// the player or too many frames.
class Encoder {
 public:
  // speed: ticks of 1/70 s for FLI, milliseconds for FLC. width x height at most
  // MaxPictureBytes.
  Encoder(FileKind kind, uint16_t width, uint16_t height, uint32_t speed);

  // Adds a frame: pixels (width x height indices) and palette (768 components 0-63).
  const FrameInfo& AddFrame(const uint8_t* pixels, const uint8_t* palette,
                            Picture request = Picture::Auto);
  const FrameInfo& AddFrame(const Bytes& pixels, const Bytes& palette,
                            Picture request = Picture::Auto);

  // Appends a frame made by EncodeFrame from the picture and palette the frames so far
  // leave; pixels and palette are the frame's own.
  const FrameInfo& AppendFrame(const EncodedFrame& frame, const uint8_t* pixels,
                               const uint8_t* palette);

  // Whether an Auto request may choose the word-form delta (on by default). The player
  // decodes it in files of either kind, but it belongs to FLC files: readers that keep to
  // the chunk types of FLI files do not know it there.
  void AllowWordDelta(bool allow) { allowWordDelta_ = allow; }
  bool WordDeltaAllowed() const { return allowWordDelta_; }

  // The whole file: the 128-byte header and every frame added so far.
  Bytes Finish() const;

  const std::vector<FrameInfo>& Frames() const { return info_; }
  FileKind Kind() const { return kind_; }
  uint16_t Width() const { return width_; }
  uint16_t Height() const { return height_; }

 private:
  FileKind kind_;
  uint16_t width_;
  uint16_t height_;
  uint32_t speed_;
  bool allowWordDelta_ = true;
  Bytes picture_;  // the picture the frames so far leave, empty before the first
  Bytes palette_;  // likewise the palette
  Bytes body_;     // the frames as they stand in the file
  std::vector<FrameInfo> info_;
};

}  // namespace flicenc

#endif
