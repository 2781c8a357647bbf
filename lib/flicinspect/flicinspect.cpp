/*
 * Reads a FLI or FLC file with the player's own reader, FlicAnimation, and reports what that
 * reader makes of it. Analyse lets the animation decode frame after frame while a Walk, handed to
 * each ReadFrame call, notes offsets, chunks and the reason for a stop in a Report. The warnings
 * and losses are worked out from those notes as the frames go by. Text, GroupedWarnings,
 * PlayerRefusals and InfoText come afterwards: they change nothing and turn a finished Report into
 * sentences, so a Warning can be worded only with the Report it came from.
 */
#include "lib/flicinspect/flicinspect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "flic/flic_animation.h"
#include "flic/read_frame.h"
#include "flic/speed.h"
#include "platform/dos.h"
#include "platform/far.h"
#include "player/player.h"
#include "resfile/file_table.h"

namespace flicinspect {

namespace {

// Lets the unique_ptr release the animation through Destroy instead of delete, on each way out of
// Analyse once the animation exists.
struct AnimationDeleter {
  void operator()(FlicAnimation* a) const { FlicAnimation::Destroy(a); }
};
using AnimationPtr = std::unique_ptr<FlicAnimation, AnimationDeleter>;

// digits is a least width, filled with zeros: Hex(0x5, 4) gives 0x0005, and a value with more
// digits is not cut.
std::string Hex(unsigned v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

// The observer of the reader's walk (flic/read_frame.h): the frame being read, where it
// lies in the file, and why the walk stopped. Positions follow the file table's answers:
// a read of a header moves on by its 16 bytes, a seek the table takes moves to its
// answer, and one it refuses (-1) leaves the position where it was.
class Walk {
 public:
  // position: where the walk begins to read (after the file's header).
  Walk(Report& report, uint32_t position) : report_(report), position_(position) {}

  // Before each frame.
  void Begin(unsigned number) {
    // Clears the chunk list and the prefix count, which the callbacks only add to; without it a
    // frame would also show the chunks of the frame before.
    frame_ = FrameInfo{};
    frame_.number = number;
  }
  FrameInfo& frame() { return frame_; }
  // Where the reader stands after the last frame it decoded, or where it stopped.
  uint64_t position() const { return position_; }

  void Start(int32_t position) { Moved(position); }
  // On entry position_ still stands at the prefix chunk, so the refused offset is taken before it
  // moves. For a prefix at 128, a seek answered with 628 ends at 628, while a refused one ends at
  // 144, right after the header. Only the first refusal keeps its offset and size; the later ones
  // are just counted.
  void Prefix(const FrameHeader& h, int32_t position) {
    ++frame_.prefixes;
    if (position < 0 && report_.refusedSeeks++ == 0) {
      report_.refusedOffset = static_cast<uint32_t>(position_);
      report_.refusedSize = h.size;
    }
    position_ += FrameHeaderSize;
    Moved(position);
  }
  // Moves past the header only; Done adds the data once the frame is decoded, so that Refused can
  // still go back to frame_.offset in between. A size of 16 or less counts as no data, because the
  // plain subtraction would wrap to a huge number.
  void Frame(const FrameHeader& h) {
    frame_.offset = static_cast<uint32_t>(position_);
    frame_.size = h.size;
    frame_.type = h.type;
    frame_.chunks = h.chunks;
    frame_.dataBytes = h.size > FrameHeaderSize ? h.size - FrameHeaderSize : 0;
    position_ += FrameHeaderSize;
  }
  void Missing() { report_.stop = Stop::NoFrameHeader; }
  // A bad prefix is located by position_, since no Prefix call has moved it. The other refusals
  // use frame_.offset, so Frame must have run for this header before them.
  void Refused(FrameRefusal why, const FrameHeader& h) {
    report_.stopSize = h.size;
    if (why == FrameRefusal::BadPrefix) {
      report_.stop = Stop::BadPrefix;
      report_.stopOffset = static_cast<uint32_t>(position_);
      position_ += FrameHeaderSize;  // the reader has read the prefix chunk's header
      return;
    }
    report_.stop = why == FrameRefusal::TooLarge   ? Stop::TooLarge
                   : why == FrameRefusal::NoMemory ? Stop::NoMemory
                                                   : Stop::Truncated;
    report_.stopOffset = frame_.offset;
    position_ = frame_.offset;  // none of the frame is decoded: the reader stops before it
  }
  // start and end count from the beginning of the frame's data: in a frame at offset 128, a chunk
  // with start 0 lies at file offset 144. end - start is what the reader took, chunk header
  // included, and so can be compared with the chunk's size. With a null h the size and type stay 0
  // and mean nothing; test headerRead before using them.
  void Chunk(uint32_t start, const ChunkHeader* h, uint32_t end, bool overrun) {
    ChunkInfo chunk{frame_.offset + FrameHeaderSize + start, 0, 0, end - start, false, overrun};
    if (h != nullptr) {
      chunk.size = h->size;
      chunk.type = h->type;
      chunk.headerRead = true;
    }
    frame_.chunkList.push_back(chunk);
  }
  // Moves on by all the frame's data and not by cursor, so bytes left after the last chunk do not
  // shift the offset of the next frame.
  void Done(uint32_t cursor, bool overrun) {
    frame_.readCursor = cursor;
    frame_.overrun = overrun;
    position_ += frame_.dataBytes;
  }

 private:
  // A negative answer is a refused seek and changes nothing, which is why Prefix adds the header's
  // bytes before it calls this.
  void Moved(int32_t position) {
    if (position >= 0) position_ = static_cast<uint32_t>(position);
  }

  Report& report_;
  uint64_t position_;
  FrameInfo frame_{};
};

// Only for these types do FrameWarnings and FrameLoss hold the bytes read against the chunk's
// size. They are the same types that ChunkName gives a name other than "skipped", so the two lists
// must change together.
bool Decoded(uint16_t type) {
  switch (type) {
    case ChunkColor256:
    case ChunkColor64:
    case ChunkDeltaWord:
    case ChunkDeltaLine:
    case ChunkBlack:
    case ChunkByteRun:
    case ChunkCopy:
    case ChunkStamp:
      return true;
    default:
      return false;
  }
}

// index counts from 0 as in chunkList, the text from 1.
std::string ChunkLabel(const FrameInfo& f, size_t index) {
  const ChunkInfo& c = f.chunkList[index];
  return "frame " + std::to_string(f.number) + ", chunk " + std::to_string(index + 1) + " (" +
         ChunkName(c.type) + ", type " + std::to_string(c.type) + ", at offset " +
         std::to_string(c.offset) + ")";
}

// The warnings of one decoded frame.
void FrameWarnings(const FrameInfo& f, std::vector<Warning>& out) {
  // Gives a chunk one warning at most, and the order of the tests matters: without a header there
  // is no size or type to judge, and after an overrun the difference between size and bytes read
  // says nothing about padding.
  for (size_t i = 0; i < f.chunkList.size(); ++i) {
    const ChunkInfo& c = f.chunkList[i];
    if (!c.headerRead) {
      out.push_back(Warning{Issue::MissingChunks, f.number, i});
    } else if (c.overrun) {
      out.push_back(Warning{Issue::ChunkOverrun, f.number, i});
    } else if (Decoded(c.type) && c.consumed != c.size) {
      out.push_back(
          Warning{c.size > c.consumed ? Issue::ChunkPadding : Issue::ChunkBelowRead, f.number, i});
    }
  }
  // One byte that makes an odd frame even is the format's convention, not padding.
  const bool evenPad = f.dataBytes % 2 == 0 && f.dataBytes - f.readCursor == 1;
  // With 20 bytes of data read up to 19, the byte left is the even pad and passes. 20 bytes read
  // up to 18, or 21 read up to 20, give a warning. After an overrun the cursor does not mark the
  // end of the chunks, so nothing is said.
  if (!f.overrun && f.readCursor < f.dataBytes && !evenPad) {
    out.push_back(Warning{Issue::FramePadding, f.number});
  }
}

// The warnings about one frame each, which GroupedWarnings gathers by kind.
bool PerFrame(Issue issue) {
  // Each kind listed here needs its phrase in the summary of GroupedWarnings, and its warnings
  // must carry a frame number from 1 up.
  switch (issue) {
    case Issue::MissingChunks:
    case Issue::ChunkOverrun:
    case Issue::ChunkPadding:
    case Issue::ChunkBelowRead:
    case Issue::FramePadding:
      return true;
    default:
      return false;
  }
}

// Counts by the number of chunks the frame's header names, not by the chunks found. With 3 chunks
// and index 1 it says "the chunk after it". The caller must make sure that index + 1 is below
// f.chunks, or the subtraction gives 0 or wraps.
std::string ChunksAfter(const FrameInfo& f, size_t index) {
  const unsigned after = f.chunks - static_cast<unsigned>(index) - 1;
  return after == 1 ? "the chunk after it" : "the " + std::to_string(after) + " chunks after it";
}

// A frame whose data ends where its count names chunk index + 1 (whose header does not
// fit in the bytes left): what the data holds, and that the reader stops the frame there.
// The count names chunks that are not in the file, so none of them is said to be lost.
std::string MissingChunksText(const FrameInfo& f, size_t index) {
  // The entry without a header lies where that header should have begun. In a frame at 128 with 20
  // bytes of data the data ends at 164, so an entry at offset 160 has 4 bytes left.
  const uint32_t left = f.offset + FrameHeaderSize + f.dataBytes - f.chunkList[index].offset;
  std::string text =
      "frame " + std::to_string(f.number) + " names " + std::to_string(f.chunks) +
      " chunks, but its data " +
      (index == 0 ? std::string("holds no chunk") : "ends after chunk " + std::to_string(index));
  if (left > 0) {
    text += " (" + std::to_string(left) + (left == 1 ? " byte" : " bytes") +
            (index == 0 ? "" : " more") + ", too few for a chunk header)";
  }
  return text + ": the reader stops the frame there";
}

// What the reader loses of one decoded frame: the first cause in it, or none. Padding
// inside a chunk loses nothing when no chunk follows it.
bool FrameLoss(const FrameInfo& f, Loss* loss) {
  // Stops at the first cause, because what follows it in the frame is already affected. A chunk
  // whose decoder reads more than its size gets a warning in FrameWarnings but counts as no loss
  // here.
  for (size_t i = 0; i < f.chunkList.size(); ++i) {
    const ChunkInfo& c = f.chunkList[i];
    std::string why;
    if (!c.headerRead) {
      why = MissingChunksText(f, i);
    } else if (c.overrun) {
      // Unlike padding, an overrun is a loss in the last chunk too, as that chunk itself is
      // incomplete; the sentence then ends at "decoded in part".
      why = ChunkLabel(f, i) + " reads past the end of the frame's data: it is decoded in part" +
            (i + 1 < f.chunks ? ", and " + ChunksAfter(f, i) +
                                    (f.chunks - i - 1 == 1 ? " is" : " are") + " not decoded"
                              : "");
    } else if (Decoded(c.type) && c.size > c.consumed && i + 1 < f.chunks) {
      why = ChunkLabel(f, i) + ": its size is " + std::to_string(c.size) +
            " bytes, its decoder read " + std::to_string(c.consumed) + ": the reader takes the " +
            std::to_string(c.size - c.consumed) +
            " bytes of padding inside it as the start of the next chunk, so " + ChunksAfter(f, i) +
            (f.chunks - i - 1 == 1 ? " is" : " are") + " misread";
    }
    if (!why.empty()) {
      *loss = Loss{f.number, why};
      return true;
    }
  }
  return false;
}

// Frames that stand after the decoded ones: whole frames (or prefix chunks) as long as
// their headers look like ones.
void CountTrailing(const std::vector<uint8_t>& file, Report& r) {
  // r.end must be set and must not lie past fileBytes, or n - at would wrap and the loop would
  // read outside the file. Analyse limits it before the call.
  uint32_t at = r.end;
  const uint32_t n = r.fileBytes;
  while (n - at >= FrameHeaderSize) {
    const FrameHeader h = ParseFrameHeader(file.data() + at);
    if (h.type != FrameType && h.type != PrefixChunkType) break;
    // A size below 16 cannot belong to a whole header, and a size of 0 would keep the loop on the
    // same spot for good. Comparing with n - at instead of adding the size to at keeps a huge size
    // from overflowing.
    if (h.size < FrameHeaderSize || h.size > n - at) break;
    // A prefix chunk is stepped over but not counted, so extraFrames holds frames alone.
    if (h.type == FrameType) ++r.extraFrames;
    at += h.size;
  }
  r.trailingBytes = n - at;
  // trailingZero is only ever cleared here and relies on starting out true. With 16 zero bytes
  // left over, trailingBytes is 16 and the flag stays set; with no bytes left it stays set as
  // well.
  for (uint32_t i = at; i < n; ++i) {
    if (file[i] != 0) {
      r.trailingZero = false;
      break;
    }
  }
}

std::string StopText(const Report& r) {
  // The frame the reader was at when it stopped: one after those it decoded. With 7 of 10 frames
  // decoded n is 8, and the text ends in "frames 8 to 10 are not played"; with 9 decoded it is "it
  // is not played".
  const unsigned n = static_cast<unsigned>(r.frames.size()) + 1;
  const std::string of = " of " + std::to_string(r.header.frames);
  const std::string unplayed = n == r.header.frames
                                   ? "it is not played"
                                   : "frames " + std::to_string(n) + " to " +
                                         std::to_string(r.header.frames) + " are not played";
  switch (r.stop) {
    case Stop::Complete:
      return "";
    case Stop::NoFrameHeader:
      return "frame " + std::to_string(n) + of + ": the file ends at offset " +
             std::to_string(r.fileBytes) + " before its 16-byte header; " + unplayed;
    case Stop::BadPrefix:
      return "frame " + std::to_string(n) + of + ": the prefix chunk at offset " +
             std::to_string(r.stopOffset) + " has a size of " + std::to_string(r.stopSize) +
             " bytes, which does not move the reader forward; the reader stops there and " +
             unplayed;
    case Stop::TooLarge:
      return "frame " + std::to_string(n) + of + " at offset " + std::to_string(r.stopOffset) +
             " holds " + Grouped(r.stopSize - FrameHeaderSize) +
             " bytes of data; the reader takes at most " + Grouped(MaxFrameDataBytes) +
             " per frame, so " + unplayed;
    case Stop::NoMemory:
      return "frame " + std::to_string(n) + of + " at offset " + std::to_string(r.stopOffset) +
             ": there is no memory for its " + Grouped(r.stopSize - FrameHeaderSize) +
             " bytes of data; the reader stops there and " + unplayed;
    case Stop::Truncated:
      return "frame " + std::to_string(n) + of + " at offset " + std::to_string(r.stopOffset) +
             " runs past the end of the file: its size is " + std::to_string(r.stopSize) +
             " bytes, only " + std::to_string(r.fileBytes - r.stopOffset) +
             " bytes are left; the reader stops there and " + unplayed;
    case Stop::Unread:
      return "the file could not be put in the file table (no temporary file or no free slot "
             "for it): none of its frames was read";
  }
  return "";
}

// The attribute lets the compiler check the arguments against the format string.
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, not what it stored. A text of
  // 1,500 characters therefore adds the 1,023 that fit the buffer, and a negative result, an
  // error, adds nothing.
  if (n > 0)
    out.append(text,
               static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

// Takes everything that is not FLI for FLC, so it needs a report whose magic is known; InfoText
// returns before this call when it is not.
const char* Kind(const Report& r) { return r.header.magic == FliMagic ? "FLI" : "FLC"; }

}  // namespace

const char* ChunkName(uint16_t type) {
  switch (type) {
    case ChunkColor256:
      return "palette-8";
    case ChunkColor64:
      return "palette-6";
    case ChunkDeltaWord:
      return "word-delta";
    case ChunkDeltaLine:
      return "line-delta";
    case ChunkBlack:
      return "black";
    case ChunkByteRun:
      return "byte-run";
    case ChunkCopy:
      return "copy";
    case ChunkStamp:
      return "stamp";
    default:
      return "skipped";
  }
}

// An FLI speed is given in ticks with the milliseconds in brackets. For FLC the header's own
// number is added only where it differs from the milliseconds used: a speed of 65,636 with its low
// 16 bits taken is 100 ms.
std::string SpeedWords(const FlicHeader& header) {
  const uint16_t ms = HeaderSpeedMs(header);
  std::string text = std::to_string(ms) + " ms";
  if (header.magic == FliMagic) {
    text = std::to_string(header.speed) + (header.speed == 1 ? " tick" : " ticks") +
           " of 1/70 s (" + text + ")";
  } else if (header.speed != ms) {
    text += " (the header's " + Grouped(header.speed) + ", its low 16 bits)";
  }
  const uint16_t period = HeaderShowingPeriod(header);
  text += ": shown every " + Grouped(period * 10u) + " ms";
  // The period counts steps of 10 ms. For 100 ms this formula gives 11 steps, or 110 ms; the
  // remark is added only when HeaderShowingPeriod answers with less than that.
  if (ms / 10u + 1u > period) text += ", the longest the player waits";  // held at its cap
  return text;
}

// Works from the right, so an inserted comma does not move the places still to come: 1234567
// becomes 1234,567 and then 1,234,567. Three digits or fewer give no place above 0 and stay as
// they are.
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

// The header and the trailing bytes are taken from file, the frames through slot, so both must
// hold the same bytes. The slot stays the caller's to close; a negative one still gives the
// header's findings. The early returns leave headerComplete, known or pictureMade unset, and the
// functions that word the report test them in that order before they use later fields.
Report Analyse(const std::vector<uint8_t>& file, int16_t slot, const FrameCallback& onFrame) {
  Report r;
  r.fileBytes = static_cast<uint32_t>(file.size());
  r.end = r.fileBytes;
  if (file.size() < FlicHeaderSize) return r;
  r.headerComplete = true;
  r.header = ParseFlicHeader(file.data());
  r.known = IsFlicMagic(r.header.magic);
  if (!r.known) return r;
  r.speedMs = HeaderSpeedMs(r.header);
  const bool flc = r.header.magic == FlcMagic;

  // The animation as the player makes it, but for one frame more than the header counts
  // where the count leaves room: the frame after the last may be a ring frame, which only
  // the reader's walk tells. It reads the same frames up to the header's count.
  FlicHeader counted = r.header;
  // The test keeps the count from going past the last number the reader can count to. Where no
  // frame is added, the check for a ring frame further down is left out.
  if (counted.frames < flicwalk::LastCountableFrame) ++counted.frames;
  AnimationPtr animation(FlicAnimation::ForFile(counted, slot));
  if (!animation) return r;
  r.pictureMade = true;
  FlicAnimation& a = *animation;

  // The walk starts where the player's read of the header leaves the position (the table
  // may refuse its seek to the first frame: a file of the header alone in extended memory).
  uint8_t header[FlicHeaderSize];
  // The bytes read here are not used: the read puts the slot's position right after the header,
  // where the Walk below is told to begin. A negative slot ends the condition before the table is
  // asked anything.
  const bool opened =
      slot >= 0 && Files().Seek(slot, 0, dos::SeekFromStart) == 0 &&
      Files().Read(slot, FarFromNear(header, FlicHeaderSize), FlicHeaderSize) == FlicHeaderSize;
  // Complete is set in advance and holds unless a callback of the Walk overwrites it with the
  // reason for a stop.
  r.stop = opened ? Stop::Complete : Stop::Unread;
  r.extendedMemory = opened && Files().slots[slot].inXms == 1;

  // Palette kinds that other readers take otherwise, and oddities counted once each.
  unsigned wrongPalettes = 0, wrongPaletteFrame = 0;
  unsigned wordDeltas = 0, wordDeltaFrame = 0;
  unsigned oddTypes = 0, oddTypeFrame = 0;
  unsigned highPaletteFrame = 0;
  std::vector<Warning> frameWarnings;
  std::vector<uint8_t> firstPicture, firstPalette;

  Walk walk(r, FlicHeaderSize);
  // Runs to the header's own count and not to the animation's, which may be one higher, so the
  // possible ring frame is never reported as a played one. Without an opened slot no frame is
  // read.
  for (unsigned number = 1; opened && number <= r.header.frames; ++number) {
    walk.Begin(number);
    if (a.ReadFrame(walk) != 1) break;  // the walk noted why
    // Refers to the Walk's own record, which the next Begin clears; the report keeps the copy
    // pushed at the end of this pass.
    const FrameInfo& f = walk.frame();

    for (const ChunkInfo& c : f.chunkList) {
      if (!c.headerRead) continue;
      // Counts 6-bit palettes in an FLC file and 8-bit ones in an FLI file. The count goes up for
      // each such chunk, while the frame number is kept for the first only.
      if ((flc && c.type == ChunkColor64) || (!flc && c.type == ChunkColor256)) {
        if (wrongPalettes++ == 0) wrongPaletteFrame = number;
      }
      // The increment stands last in the condition so that only word deltas in FLI files are
      // counted.
      if (!flc && c.type == ChunkDeltaWord && wordDeltas++ == 0) wordDeltaFrame = number;
    }
    if (f.type != FrameType && oddTypes++ == 0) oddTypeFrame = number;
    // Frames are numbered from 1, so 0 means that none was found yet. Once one is found the
    // palette is not searched again.
    if (highPaletteFrame == 0) {
      for (uint8_t v : a.palette) {
        if (v > 63) {
          highPaletteFrame = number;
          break;
        }
      }
    }
    if (r.firstPicture == 0 && a.pictureReady) r.firstPicture = number;
    FrameWarnings(f, frameWarnings);
    Loss loss;
    if (FrameLoss(f, &loss)) r.losses.push_back(loss);
    // Copied now because later frames draw over the same buffer and palette; the check for a ring
    // frame needs both as frame 1 left them.
    if (number == 1) {
      firstPicture.resize(a.PictureBytes());
      FarCopyToNear(firstPicture.data(), a.frameBuffer, static_cast<uint16_t>(firstPicture.size()));
      firstPalette.assign(a.palette, a.palette + PaletteBytes);
    }
    r.frames.push_back(f);
    // The callback sees the animation just after this frame. Its picture and palette change with
    // the next ReadFrame, so a callback that wants to keep them must copy them.
    if (onFrame) onFrame(r.frames.back(), a);
  }
  // The position can lie past the end of the file. It is held as 64 bits and cut to the file's
  // length here, since CountTrailing subtracts r.end from that length.
  r.end = static_cast<uint32_t>(walk.position() < r.fileBytes ? walk.position() : r.fileBytes);
  if (r.stop != Stop::Complete)
    r.losses.push_back(Loss{static_cast<unsigned>(r.frames.size()) + 1, StopText(r)});
  // After a stop the rest of the file holds frames the header does name, so it is not counted as
  // extra.
  if (r.stop == Stop::Complete) CountTrailing(file, r);

  // Whether the first frame after the decoded ones brings the first picture back: the
  // closing frame that some writers add for looping players. The reader reads it as its
  // next frame where its count allows one more.
  if (r.stop == Stop::Complete && r.extraFrames > 0 && !r.frames.empty() &&
      a.frameCount > r.header.frames) {
    // Reads without the Walk, so the report's positions and frames stay as they are. This must
    // come after every other use of the animation, because the read replaces its picture and
    // palette. Both have to match frame 1: the same picture under another palette is no ring
    // frame.
    NoObserver nothing;
    if (a.ReadFrame(nothing) == 1) {
      std::vector<uint8_t> picture(a.PictureBytes());
      FarCopyToNear(picture.data(), a.frameBuffer, static_cast<uint16_t>(picture.size()));
      r.ringFrame =
          picture == firstPicture && std::memcmp(a.palette, firstPalette.data(), PaletteBytes) == 0;
    }
  }

  // The warnings, the one that stops the reader first.
  std::vector<Warning>& w = r.warnings;
  if (r.stop != Stop::Complete) w.push_back(Warning{Issue::Stopped});
  if (r.refusedSeeks > 0) w.push_back(Warning{Issue::RefusedSeek, 0, 0, r.refusedSeeks});
  if (r.header.frames == 0) w.push_back(Warning{Issue::NoFrames});
  // Said only when the walk was complete and there were frames to read; otherwise the warning
  // about the stop or the empty count already explains the missing picture.
  if (r.firstPicture == 0 && r.stop == Stop::Complete && r.header.frames > 0) {
    w.push_back(Warning{Issue::NoPicture});
  } else if (r.firstPicture > 1) {
    w.push_back(Warning{Issue::LatePicture, r.firstPicture});
  }
  // These stand in the order of the frames, and GroupedWarnings relies on that to name each frame
  // once.
  w.insert(w.end(), frameWarnings.begin(), frameWarnings.end());
  if (wrongPalettes > 0) {
    w.push_back(Warning{flc ? Issue::SixBitPalettes : Issue::EightBitPalettes, wrongPaletteFrame, 0,
                        wrongPalettes});
  }
  if (highPaletteFrame != 0) w.push_back(Warning{Issue::HighPalette, highPaletteFrame});
  if (wordDeltas > 0) w.push_back(Warning{Issue::WordDeltas, wordDeltaFrame, 0, wordDeltas});
  if (oddTypes > 0) w.push_back(Warning{Issue::OddFrameTypes, oddTypeFrame, 0, oddTypes});
  if (r.extraFrames > 0) w.push_back(Warning{Issue::ExtraFrames});
  // Zeros after the last frame raise no warning; InfoText still gives their number.
  if (r.trailingBytes > 0 && !r.trailingZero) w.push_back(Warning{Issue::TrailingBytes});
  return r;
}

Report Analyse(const std::vector<uint8_t>& file, const FrameCallback& onFrame) {
  // A temporary file of the bytes, opened as the player opens its file; its name is
  // removed once the table has closed it again.
  const char* dir = std::getenv("TMPDIR");
  // mkstemp needs the six X at the very end and replaces them in this string, so name holds the
  // real path afterwards. An empty TMPDIR counts as unset.
  std::string name =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/flicinspect-XXXXXX";
  const int fd = mkstemp(name.data());
  bool written = fd >= 0;
  // write may take fewer bytes than it is given, so the loop goes on from what was taken. An error
  // or an answer of 0 ends it with written false; an empty file skips the loop and counts as
  // written.
  for (size_t done = 0; written && done < file.size();) {
    const ssize_t n = write(fd, file.data() + done, file.size() - done);
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  if (fd >= 0) close(fd);
  int16_t slot = -1;
  // The name has to fit the table together with its closing zero. If it is too long, or the file
  // could not be written, slot stays -1 and the analysis gives Stop::Unread for a file whose
  // header is otherwise usable.
  if (written && name.size() < NameCapacity) {
    slot = Files().Open(FarFromNear(name.data(), static_cast<uint16_t>(name.size() + 1)),
                        ReadOnlyBinary);
  }
  Report r = Analyse(file, slot, onFrame);
  if (slot >= 0) Files().Close(slot);
  // Depends on fd and not on written, so a file that was written only in part is removed too.
  if (fd >= 0) unlink(name.c_str());
  return r;
}

std::string Text(const Report& r, const Warning& w) {
  // Frame number k stands at index k - 1, because Analyse adds the frames in order without gaps.
  // The lookups are lambdas so that they run only in the cases about a frame: a warning about the
  // whole file may carry frame 0, which has no entry.
  const auto frame = [&]() -> const FrameInfo& { return r.frames[w.frame - 1]; };
  const auto chunk = [&]() -> const ChunkInfo& { return frame().chunkList[w.chunk]; };
  const std::string number = std::to_string(w.frame);
  const std::string count = std::to_string(w.count);
  switch (w.issue) {
    case Issue::Stopped:
      return StopText(r);
    case Issue::RefusedSeek:
      return "the prefix chunk at offset " + std::to_string(r.refusedOffset) + " has a size of " +
             std::to_string(r.refusedSize) + " bytes, which runs " +
             (r.extendedMemory ? "to the end of the file or past it" : "past 2^31 - 1 bytes") +
             ": the file table refuses the reader's seek, and the reader reads on right after "
             "the chunk's 16-byte header" +
             (w.count > 1 ? " (" + count + " prefix chunks in all)" : "");
    case Issue::NoFrames:
      return "the header names no frames";
    case Issue::NoPicture:
      return "no frame holds a picture (a byte-run, copy or delta chunk; black alone is none): "
             "the player shows nothing";
    case Issue::LatePicture:
      return std::string(w.frame == 2 ? "frame 1 holds"
                                      : "frames 1 to " + std::to_string(w.frame - 1) + " hold") +
             " no picture: the player decodes " + (w.frame == 2 ? "it" : "them") +
             " before it shows anything, and frame " + number +
             " is the first picture on the screen";
    case Issue::MissingChunks:
      return MissingChunksText(frame(), w.chunk);
    case Issue::ChunkOverrun:
      return ChunkLabel(frame(), w.chunk) +
             " reads past the end of the frame's data: the reader stops the frame there, part "
             "of the chunk and the chunks after it are not decoded";
    // FrameWarnings uses this kind only when the size is above the bytes read, and ChunkBelowRead
    // only when it is below, so neither subtraction wraps: size 20 with 18 read gives 2 bytes of
    // padding, size 18 with 20 read gives 2 bytes later.
    case Issue::ChunkPadding:
      return ChunkLabel(frame(), w.chunk) + ": its size is " + std::to_string(chunk().size) +
             " bytes, its decoder read " + std::to_string(chunk().consumed) + ": " +
             std::to_string(chunk().size - chunk().consumed) +
             " bytes of padding inside the chunk, which this reader takes as the start of the "
             "next chunk (other readers skip by the size)";
    case Issue::ChunkBelowRead:
      return ChunkLabel(frame(), w.chunk) + ": its size is " + std::to_string(chunk().size) +
             " bytes, its decoder read " + std::to_string(chunk().consumed) +
             ": this reader finds the next chunk " +
             std::to_string(chunk().consumed - chunk().size) +
             " bytes later than readers that skip by the size";
    case Issue::FramePadding:
      return "frame " + number + ": " + std::to_string(frame().dataBytes - frame().readCursor) +
             " bytes of its data are left after its chunks (padding inside the frame); the "
             "reader ignores them";
    case Issue::SixBitPalettes:
      return "FLC file with " + count +
             " palette chunk(s) of type 11 (6-bit components), the first in frame " + number +
             ": this reader divides every palette component of an FLC file by 4, so these "
             "colours come out four times too dark";
    case Issue::EightBitPalettes:
      return "FLI file with " + count +
             " palette chunk(s) of type 4 (8-bit components), the first in frame " + number +
             ": this reader loads the components of an FLI file as they stand, unscaled";
    case Issue::HighPalette:
      return "frame " + number +
             " leaves palette values above 63: the VGA keeps only their low 6 bits";
    case Issue::WordDeltas:
      return "FLI file with " + count + " word-delta chunk(s) (type 7), the first in frame " +
             number +
             ": this reader decodes them, readers that keep to the FLI chunk types may not";
    case Issue::OddFrameTypes:
      return count + " frame(s) with a type other than " + Hex(FrameType, 4) +
             ", the first frame " + number +
             ": this reader decodes them as frames, other readers may skip them";
    case Issue::ExtraFrames:
      return std::to_string(r.extraFrames) + " frame(s) after the header's " +
             std::to_string(r.header.frames) + " are never read" +
             (r.ringFrame ? " (the first is a ring frame: it turns the last picture back into "
                            "the first, for players that loop)"
                          : "");
    case Issue::TrailingBytes:
      return std::to_string(r.trailingBytes) + " bytes after the last frame" +
             (r.extraFrames > 0 ? "s" : "") + ", not all of them zero, are never read";
  }
  return "";
}

// A kind that names two or more frames gets a single line, placed where its first warning stood.
// Any other warning keeps its full text, as do several warnings of one kind about the same frame.
std::vector<std::string> GroupedWarnings(const Report& r) {
  // What the warnings of each kind say about every frame they name.
  const auto summary = [](Issue issue) -> std::string {
    switch (issue) {
      case Issue::MissingChunks:
        return "name more chunks than their data holds";
      case Issue::ChunkOverrun:
        return "have a chunk that reads past the end of the frame's data";
      case Issue::ChunkPadding:
        return "have padding inside a chunk";
      case Issue::ChunkBelowRead:
        return "have a chunk whose size is below what its decoder reads";
      case Issue::FramePadding:
        return "have padding after their last chunk";
      default:
        return "";
    }
  };
  constexpr size_t Named = 5;  // frame numbers given before "and N more"
  // For each kind about one frame each: the frames its warnings name, in order, and how
  // many warnings it has.
  std::map<Issue, std::vector<unsigned>> frames;
  std::map<Issue, size_t> times;
  for (const Warning& w : r.warnings) {
    if (!PerFrame(w.issue)) continue;
    std::vector<unsigned>& named = frames[w.issue];
    // Looking at the last number is enough because the warnings come in frame order. A frame with
    // two padded chunks is named once but counted twice in times.
    if (named.empty() || named.back() != w.frame) named.push_back(w.frame);
    ++times[w.issue];
  }
  std::vector<std::string> out;
  std::map<Issue, bool> done;
  for (const Warning& w : r.warnings) {
    const Issue issue = w.issue;
    // For a kind that PerFrame turns down this makes an empty list, whose size of 0 sends the
    // warning to the plain text below.
    const std::vector<unsigned>& named = frames[issue];
    if (named.size() < 2) {
      out.push_back(Text(r, w));
      continue;
    }
    if (done[issue]) continue;
    done[issue] = true;
    std::string line = std::to_string(named.size()) + " frames " + summary(issue) + ": frames ";
    // Frames 3 and 7 give "3 and 7". Seven frames, 1 to 7, give "1, 2, 3, 4, 5 and 2 more": the
    // first "and" appears only when the last frame of the list is itself named.
    for (size_t k = 0; k < named.size() && k < Named; ++k) {
      if (k > 0) line += k + 1 == named.size() ? " and " : ", ";
      line += std::to_string(named[k]);
    }
    if (named.size() > Named) line += " and " + std::to_string(named.size() - Named) + " more";
    if (times[issue] > named.size()) {
      line += " (" + std::to_string(times[issue]) + " warnings in all)";
    }
    out.push_back(line + "; the first: " + Text(r, w));
  }
  return out;
}

// A wrong length does not end the list, as the rest can still be judged. A missing header, an
// unknown magic or an impossible picture does, since Analyse filled in nothing after that point.
std::vector<std::string> PlayerRefusals(const Report& r, uint32_t expected) {
  std::vector<std::string> out;
  if (r.fileBytes != expected) {
    const uint32_t off = r.fileBytes > expected ? r.fileBytes - expected : expected - r.fileBytes;
    out.push_back("its length is " + Grouped(r.fileBytes) + " bytes, " + Grouped(off) +
                  (r.fileBytes > expected ? " too many" : " too few") +
                  ": the player plays only a file of exactly " + Grouped(expected) + " bytes");
  }
  if (!r.headerComplete) {
    out.push_back("it has no complete 128-byte header");
    return out;
  }
  if (!r.known) {
    out.push_back("its magic is " + Hex(r.header.magic, 4) + ", neither " + Hex(FliMagic, 4) +
                  " (FLI) nor " + Hex(FlcMagic, 4) + " (FLC)");
    return out;
  }
  if (!r.pictureMade) {
    // The width is widened before the product: 65,535 x 65,535 is 4,294,836,225, which fits in 32
    // unsigned bits but not in an int.
    out.push_back("a picture of " + std::to_string(r.header.width) + " x " +
                  std::to_string(r.header.height) + " pixels needs a frame buffer of " +
                  Grouped(uint32_t{r.header.width} * r.header.height) +
                  " bytes; the player makes one of 1 to " + Grouped(MaxPictureBytes) + " bytes");
    return out;
  }
  if (r.stop != Stop::Complete) out.push_back(StopText(r));
  // The first frame that a chunk leaves half decoded.
  bool overrun = false;
  // Both loops end at the first overrun, so one sentence stands for all of them. A chunk without a
  // header is passed over: it brings a warning but does not make the player refuse the file.
  for (size_t n = 0; n < r.frames.size() && !overrun; ++n) {
    const FrameInfo& f = r.frames[n];
    for (size_t i = 0; i < f.chunkList.size() && !overrun; ++i) {
      overrun = f.chunkList[i].headerRead && f.chunkList[i].overrun;
      if (overrun) {
        out.push_back("frame " + std::to_string(f.number) + " is not decoded completely: " +
                      ChunkLabel(f, i) + " reads past the end of the frame's data");
      }
    }
  }
  if (r.firstPicture == 0) {
    out.push_back(
        "no frame it reads holds a picture (a byte-run, copy or delta chunk): the player "
        "shows nothing");
  }
  return out;
}

std::string InfoText(const Report& r, const std::string& name, bool perFrame) {
  std::string out;
  Append(out, "file      %s: %s bytes", name.c_str(), Grouped(r.fileBytes).c_str());
  if (r.headerComplete && r.header.size != r.fileBytes) {
    Append(out, " (the header's size field says %s)", Grouped(r.header.size).c_str());
  }
  Append(out, "\n");
  if (!r.headerComplete || !r.known || !r.pictureMade) {
    const std::vector<std::string> why = PlayerRefusals(r, ExpectedAnimationLength);
    // The list is not empty here, because each of the three conditions adds its own reason and
    // returns. That reason is the last entry; a remark about the length, if there is one, stands
    // before it.
    Append(out, "player    will not play it: %s\n", why.back().c_str());
    return out;
  }
  Append(out, "kind      %s (magic 0x%04X): palette components %s\n", Kind(r), r.header.magic,
         r.header.magic == FlcMagic ? "8-bit, divided by 4 when loaded"
                                    : "6-bit, loaded as they stand");
  Append(out, "picture   %u x %u (depth %u, flags 0x%04X)\n", r.header.width, r.header.height,
         r.header.depth, r.header.flags);
  Append(out, "speed     %s\n", SpeedWords(r.header).c_str());
  Append(out, "frames    %u in the header, %zu decoded", r.header.frames, r.frames.size());
  if (r.firstPicture != 0) Append(out, "; the first picture in frame %u", r.firstPicture);
  Append(out, "\n");

  std::map<uint16_t, unsigned> chunks;
  uint64_t dataBytes = 0;
  unsigned prefixes = 0;
  const FrameInfo* largest = nullptr;
  for (const FrameInfo& f : r.frames) {
    for (const ChunkInfo& c : f.chunkList) {
      // Entries without a header would otherwise be counted as chunks of type 0. The map also puts
      // the printed types in rising order.
      if (c.headerRead) ++chunks[c.type];
    }
    // Adds 16 bytes for each frame's header; prefix chunks are left out of the sum and only
    // counted.
    dataBytes += f.dataBytes + FrameHeaderSize;
    prefixes += f.prefixes;
    // Keeps the first of several frames of equal size. The pointer stays good because r is not
    // changed here.
    if (largest == nullptr || f.dataBytes > largest->dataBytes) largest = &f;
  }
  Append(out, "data      %s bytes in frames", Grouped(dataBytes).c_str());
  if (largest != nullptr) {
    Append(out, ", the largest frame %u with %s bytes of data", largest->number,
           Grouped(largest->dataBytes).c_str());
  }
  if (prefixes > 0) Append(out, ", %u prefix chunk(s) skipped", prefixes);
  Append(out, "\n");
  Append(out, "chunks   ");
  if (chunks.empty()) Append(out, " none");
  const char* separator = " ";
  for (const auto& [type, count] : chunks) {
    Append(out, "%s%s %u (type %u)", separator, ChunkName(type), count, type);
    separator = ", ";
  }
  Append(out, "\n");
  Append(out, "after     ");
  // The stop has to be tested first: a reader that stopped at the very end of the file would
  // otherwise be described as having finished its last frame there.
  if (r.stop != Stop::Complete) {
    Append(out, "the reader stopped at offset %s\n", Grouped(r.end).c_str());
  } else if (r.end == r.fileBytes) {
    Append(out, "nothing: the last frame ends the file\n");
  } else {
    if (r.extraFrames > 0)
      Append(out, "%u frame(s) never read%s, then ", r.extraFrames,
             r.ringFrame ? " (a ring frame)" : "");
    Append(out, "%s bytes%s, never read\n", Grouped(r.trailingBytes).c_str(),
           r.trailingBytes == 0 ? ""
           : r.trailingZero     ? " of zeros"
                                : "");
  }
  const std::vector<std::string> why = PlayerRefusals(r, ExpectedAnimationLength);
  Append(out, "player    %s%s\n",
         why.empty() ? "plays it" : "will not play it: ", why.empty() ? "" : why.front().c_str());

  if (perFrame) {
    for (const FrameInfo& f : r.frames) {
      Append(out, "frame %u at %u: %u bytes, %u chunk(s)", f.number, f.offset,
             f.dataBytes + FrameHeaderSize, f.chunks);
      const char* between = ": ";
      for (const ChunkInfo& c : f.chunkList) {
        Append(out, "%s", between);
        between = ", ";
        if (!c.headerRead) {
          Append(out, "(no header)");
          continue;
        }
        Append(out, "%s %u", ChunkName(c.type), c.size);
        if (c.overrun) {
          // Shown without asking Decoded, so a chunk of a skipped type can carry it as well.
          Append(out, " (overrun)");
        } else if (c.consumed != c.size) {
          Append(out, " (read %u)", c.consumed);
        }
      }
      // Names even the single pad byte of an odd frame, which FrameWarnings passes over, so this
      // remark can appear without a matching warning.
      if (!f.overrun && f.readCursor < f.dataBytes)
        Append(out, ", %u bytes unread", f.dataBytes - f.readCursor);
      Append(out, "\n");
    }
  }
  const std::vector<std::string> warnings = GroupedWarnings(r);
  // The number is that of all warnings, while the lines below may be fewer once grouped; the
  // remark is added only then.
  Append(out, "warnings  %zu%s\n", r.warnings.size(),
         warnings.size() < r.warnings.size() ? ", those of one kind in one line" : "");
  for (const std::string& w : warnings) Append(out, "warning: %s\n", w.c_str());
  return out;
}

}  // namespace flicinspect
