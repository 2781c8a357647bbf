#include "lib/flicinspect/flicinspect.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "flic/flic_animation.h"
#include "flic/speed.h"
#include "platform/far.h"
#include "player/player.h"

namespace flicinspect {

namespace {

constexpr uint16_t FrameType = 0xF1FA;
// As the reader: frame data of 65,535 bytes or more is not read, and a prefix chunk is
// skipped only when its skip moves forward as a positive 32-bit offset.
constexpr uint32_t FrameDataLimit = 65535;
constexpr uint32_t MaxPrefixSkip = 0x7FFFFFFF;

struct AnimationDeleter {
  void operator()(FlicAnimation* a) const { FlicAnimation::Destroy(a); }
};
using AnimationPtr = std::unique_ptr<FlicAnimation, AnimationDeleter>;

std::string Hex(unsigned v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

// Hands the chunks of one frame's data to the reader's decoders, as the reader does, and
// notes what each of them consumed. data is the frame's bytes after its header, found at
// dataOffset in the file.
void DecodeChunks(FlicAnimation& a, const uint8_t* data, uint32_t length, uint32_t dataOffset,
                  uint16_t chunks, FrameInfo& frame) {
  a.frameData = length == 0
                    ? FarNull()
                    : FarFromNear(const_cast<uint8_t*>(data), static_cast<uint16_t>(length));
  a.frameDataLength = length;
  a.readCursor = 0;
  a.overrun = false;
  for (uint16_t c = 0; c < chunks && !a.overrun; ++c) {
    const uint32_t before = static_cast<uint32_t>(a.readCursor);
    ChunkInfo chunk{dataOffset + before, 0, 0, 0, false, false};
    ChunkHeader header;
    if (a.DecodeChunk(header)) {
      chunk.headerRead = true;
      chunk.size = header.size;
      chunk.type = header.type;
    }
    chunk.consumed = static_cast<uint32_t>(a.readCursor) - before;
    chunk.overrun = a.overrun;
    frame.chunkList.push_back(chunk);
  }
  frame.readCursor = static_cast<uint32_t>(a.readCursor);
  frame.overrun = a.overrun;
  a.frameData = FarNull();
  a.frameDataLength = 0;
}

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

std::string ChunkLabel(const FrameInfo& f, size_t index) {
  const ChunkInfo& c = f.chunkList[index];
  return "frame " + std::to_string(f.number) + ", chunk " + std::to_string(index + 1) + " (" +
         ChunkName(c.type) + ", type " + std::to_string(c.type) + ", at offset " +
         std::to_string(c.offset) + ")";
}

// The warnings of one decoded frame, each with its tag.
void FrameWarnings(const FrameInfo& f, std::vector<std::string>& out,
                   std::vector<WarningTag>& tags) {
  const auto add = [&](Issue issue, const std::string& text) {
    out.push_back(text);
    tags.push_back(WarningTag{issue, f.number});
  };
  for (size_t i = 0; i < f.chunkList.size(); ++i) {
    const ChunkInfo& c = f.chunkList[i];
    if (!c.headerRead) {
      add(Issue::MissingChunks, "frame " + std::to_string(f.number) + " names " +
                                    std::to_string(f.chunks) + " chunks, but its data ends after " +
                                    std::to_string(i) + ": the reader stops the frame there");
      continue;
    }
    if (c.overrun) {
      add(Issue::ChunkOverrun,
          ChunkLabel(f, i) +
              " reads past the end of the frame's data: the reader stops the frame there, "
              "part of the chunk and the chunks after it are not decoded");
      continue;
    }
    if (Decoded(c.type) && c.consumed != c.size) {
      if (c.size > c.consumed) {
        add(Issue::ChunkPadding,
            ChunkLabel(f, i) + ": its size is " + std::to_string(c.size) +
                " bytes, its decoder read " + std::to_string(c.consumed) + ": " +
                std::to_string(c.size - c.consumed) +
                " bytes of padding inside the chunk, which this reader takes as the start "
                "of the next chunk (other readers skip by the size)");
      } else {
        add(Issue::ChunkBelowRead, ChunkLabel(f, i) + ": its size is " + std::to_string(c.size) +
                                       " bytes, its decoder read " + std::to_string(c.consumed) +
                                       ": this reader finds the next chunk " +
                                       std::to_string(c.consumed - c.size) +
                                       " bytes later than readers that skip by the size");
      }
    }
  }
  // One byte that makes an odd frame even is the format's convention, not padding.
  const bool evenPad = f.dataBytes % 2 == 0 && f.dataBytes - f.readCursor == 1;
  if (!f.overrun && f.readCursor < f.dataBytes && !evenPad) {
    out.push_back("frame " + std::to_string(f.number) + ": " +
                  std::to_string(f.dataBytes - f.readCursor) +
                  " bytes of its data are left after its chunks (padding inside the frame); "
                  "the reader ignores them");
    tags.push_back(WarningTag{Issue::FramePadding, f.number});
  }
}

std::string ChunksAfter(const FrameInfo& f, size_t index) {
  const unsigned after = f.chunks - static_cast<unsigned>(index) - 1;
  return after == 1 ? "the chunk after it" : "the " + std::to_string(after) + " chunks after it";
}

// What the reader loses of one decoded frame: the first cause in it, or none. Padding
// inside a chunk loses nothing when no chunk follows it.
bool FrameLoss(const FrameInfo& f, Loss* loss) {
  for (size_t i = 0; i < f.chunkList.size(); ++i) {
    const ChunkInfo& c = f.chunkList[i];
    std::string why;
    if (!c.headerRead) {
      why = "frame " + std::to_string(f.number) + " names " + std::to_string(f.chunks) +
            " chunks, but its data ends after " + std::to_string(i) + ": " +
            (i + 1 == f.chunks
                 ? "chunk " + std::to_string(f.chunks) + " is"
                 : "chunks " + std::to_string(i + 1) + " to " + std::to_string(f.chunks) + " are") +
            " not decoded";
    } else if (c.overrun) {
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
  uint32_t at = r.end;
  const uint32_t n = r.fileBytes;
  while (n - at >= FrameHeaderSize) {
    const FrameHeader h = ParseFrameHeader(file.data() + at);
    if (h.type != FrameType && h.type != PrefixChunkType) break;
    if (h.size < FrameHeaderSize || h.size > n - at) break;
    if (h.type == FrameType) ++r.extraFrames;
    at += h.size;
  }
  r.trailingBytes = n - at;
  for (uint32_t i = at; i < n; ++i) {
    if (file[i] != 0) {
      r.trailingZero = false;
      break;
    }
  }
}

std::string StopText(const Report& r) {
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
             " bytes of data; the reader takes at most 65,534 per frame, so " + unplayed;
    case Stop::Truncated:
      return "frame " + std::to_string(n) + of + " at offset " + std::to_string(r.stopOffset) +
             " runs past the end of the file: its size is " + std::to_string(r.stopSize) +
             " bytes, only " + std::to_string(r.fileBytes - r.stopOffset) +
             " bytes are left; the reader stops there and " + unplayed;
  }
  return "";
}

__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0)
    out.append(text,
               static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

const char* Kind(const Report& r) { return r.header.magic == FliMagic ? "FLI" : "FLC"; }

std::string SpeedText(const Report& r) {
  std::string text = std::to_string(r.speedMs) + " ms per frame";
  if (r.header.magic == FliMagic) {
    text += " (" + std::to_string(r.header.speed) + " ticks of 1/70 s)";
  } else if (r.header.speed != r.speedMs) {
    text += " (the header's " + std::to_string(r.header.speed) + ", low 16 bits)";
  }
  // The player's threshold; a frame is due once more hundredths than that have passed.
  const unsigned threshold = FrameThreshold(r.speedMs);
  return text + "; the player shows a frame every " + std::to_string(threshold + 1) +
         " hundredths of a second";
}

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

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

Report Analyse(const std::vector<uint8_t>& file, const FrameCallback& onFrame, Holding holding) {
  Report r;
  r.fileBytes = static_cast<uint32_t>(file.size());
  r.end = r.fileBytes;
  if (file.size() < FlicHeaderSize) return r;
  r.headerComplete = true;
  r.header = ParseFlicHeader(file.data());
  r.known = r.header.magic == FliMagic || r.header.magic == FlcMagic;
  if (!r.known) return r;
  r.speedMs = HeaderSpeedMs(r.header);
  const bool flc = r.header.magic == FlcMagic;

  AnimationPtr animation(
      FlicAnimation::Create(r.header.width, r.header.height, r.header.frames, r.speedMs));
  if (!animation) return r;
  r.pictureMade = true;
  FlicAnimation& a = *animation;
  a.paletteMode = flc ? 1 : 2;

  // Palette kinds that other readers take otherwise, and oddities counted once each.
  unsigned wrongPalettes = 0, wrongPaletteFrame = 0;
  unsigned wordDeltas = 0, wordDeltaFrame = 0;
  unsigned oddTypes = 0, oddTypeFrame = 0;
  unsigned highPaletteFrame = 0;
  std::vector<std::string> frameWarnings;
  std::vector<WarningTag> frameTags;
  std::vector<uint8_t> firstPicture, firstPalette;

  // The reader's position in the file, as the file table keeps it; a seek past the end
  // of a file read from disk can leave it beyond the last byte.
  const uint64_t n = r.fileBytes;
  uint64_t at = FlicHeaderSize;
  const auto headerThere = [&]() { return at <= n && n - at >= FrameHeaderSize; };
  uint32_t refusedOffset = 0, refusedSize = 0;
  r.stop = Stop::Complete;
  for (unsigned number = 1; number <= r.header.frames; ++number) {
    FrameInfo f{};
    f.number = number;
    if (!headerThere()) {
      r.stop = Stop::NoFrameHeader;
      break;
    }
    FrameHeader h = ParseFrameHeader(file.data() + at);
    at += FrameHeaderSize;
    bool stopped = false;
    while (h.type == PrefixChunkType) {
      const uint32_t prefix = static_cast<uint32_t>(at - FrameHeaderSize);
      if (h.size < FrameHeaderSize || h.size - FrameHeaderSize > MaxPrefixSkip) {
        r.stop = Stop::BadPrefix;
        r.stopOffset = prefix;
        r.stopSize = h.size;
        stopped = true;
        break;
      }
      ++f.prefixes;
      // The skip is a seek whose result the reader does not look at: when the table
      // refuses it, the next header is read right after this one.
      const uint64_t target = at + (h.size - FrameHeaderSize);
      const bool taken = holding == Holding::ExtendedMemory ? target < n : target <= MaxPrefixSkip;
      if (taken) {
        at = target;
      } else if (r.refusedSeeks++ == 0) {
        refusedOffset = prefix;
        refusedSize = h.size;
      }
      if (!headerThere()) {
        r.stop = Stop::NoFrameHeader;
        stopped = true;
        break;
      }
      h = ParseFrameHeader(file.data() + at);
      at += FrameHeaderSize;
    }
    if (stopped) break;
    at -= FrameHeaderSize;  // the frame's header
    f.offset = static_cast<uint32_t>(at);
    f.size = h.size;
    f.type = h.type;
    f.chunks = h.chunks;
    if (h.size > FrameHeaderSize) {
      const uint32_t length = h.size - FrameHeaderSize;
      if (length >= FrameDataLimit || length > n - at - FrameHeaderSize) {
        r.stop = length >= FrameDataLimit ? Stop::TooLarge : Stop::Truncated;
        r.stopOffset = static_cast<uint32_t>(at);
        r.stopSize = h.size;
        break;
      }
      f.dataBytes = length;
    }
    DecodeChunks(a, file.data() + at + FrameHeaderSize, f.dataBytes, f.offset + FrameHeaderSize,
                 h.chunks, f);
    at += FrameHeaderSize + f.dataBytes;

    for (const ChunkInfo& c : f.chunkList) {
      if (!c.headerRead) continue;
      if ((flc && c.type == ChunkColor64) || (!flc && c.type == ChunkColor256)) {
        if (wrongPalettes++ == 0) wrongPaletteFrame = number;
      }
      if (!flc && c.type == ChunkDeltaWord && wordDeltas++ == 0) wordDeltaFrame = number;
    }
    if (h.type != FrameType && oddTypes++ == 0) oddTypeFrame = number;
    if (highPaletteFrame == 0) {
      for (uint8_t v : a.palette) {
        if (v > 63) {
          highPaletteFrame = number;
          break;
        }
      }
    }
    if (r.firstPicture == 0 && a.pictureReady) r.firstPicture = number;
    FrameWarnings(f, frameWarnings, frameTags);
    Loss loss;
    if (FrameLoss(f, &loss)) r.losses.push_back(loss);
    if (number == 1) {
      firstPicture.resize(a.PictureBytes());
      FarCopyToNear(firstPicture.data(), a.frameBuffer, static_cast<uint16_t>(firstPicture.size()));
      firstPalette.assign(a.palette, a.palette + PaletteBytes);
    }
    r.frames.push_back(f);
    if (onFrame) onFrame(r.frames.back(), a);
  }
  r.end = static_cast<uint32_t>(at < n ? at : n);
  if (r.stop != Stop::Complete)
    r.losses.push_back(Loss{static_cast<unsigned>(r.frames.size()) + 1, StopText(r)});
  if (r.stop == Stop::Complete) CountTrailing(file, r);

  // Whether the first frame after the decoded ones brings the first picture back: the
  // closing frame that some writers add for looping players.
  if (r.stop == Stop::Complete && r.extraFrames > 0 && !r.frames.empty()) {
    uint32_t ring = r.end;
    FrameHeader h = ParseFrameHeader(file.data() + ring);
    while (h.type == PrefixChunkType) {
      ring += h.size;
      h = ParseFrameHeader(file.data() + ring);
    }
    FrameInfo f{};
    f.dataBytes = h.size - FrameHeaderSize;
    if (f.dataBytes < FrameDataLimit) {
      DecodeChunks(a, file.data() + ring + FrameHeaderSize, f.dataBytes, ring + FrameHeaderSize,
                   h.chunks, f);
      std::vector<uint8_t> picture(a.PictureBytes());
      FarCopyToNear(picture.data(), a.frameBuffer, static_cast<uint16_t>(picture.size()));
      r.ringFrame =
          picture == firstPicture && std::memcmp(a.palette, firstPalette.data(), PaletteBytes) == 0;
    }
  }

  // The warnings, the one that stops the reader first.
  std::vector<std::string>& w = r.warnings;
  if (r.stop != Stop::Complete) w.push_back(StopText(r));
  if (r.refusedSeeks > 0) {
    w.push_back("the prefix chunk at offset " + std::to_string(refusedOffset) + " has a size of " +
                std::to_string(refusedSize) + " bytes, which runs " +
                (holding == Holding::ExtendedMemory ? "to the end of the file or past it"
                                                    : "past 2^31 - 1 bytes") +
                ": the file table refuses the reader's seek, and the reader reads on right after "
                "the chunk's 16-byte header" +
                (r.refusedSeeks > 1
                     ? " (" + std::to_string(r.refusedSeeks) + " prefix chunks in all)"
                     : ""));
  }
  if (r.header.frames == 0) w.push_back("the header names no frames");
  if (r.firstPicture == 0 && r.stop == Stop::Complete && r.header.frames > 0) {
    w.push_back(
        "no frame holds a picture (a byte-run, copy or delta chunk; black alone is none): the "
        "player shows nothing");
  } else if (r.firstPicture > 1) {
    w.push_back(std::string(r.firstPicture == 2
                                ? "frame 1 holds"
                                : "frames 1 to " + std::to_string(r.firstPicture - 1) + " hold") +
                " no picture: the player decodes " + (r.firstPicture == 2 ? "it" : "them") +
                " before it shows anything, and frame " + std::to_string(r.firstPicture) +
                " is the first picture on the screen");
  }
  r.tags.assign(w.size(), WarningTag{Issue::Other, 0});
  w.insert(w.end(), frameWarnings.begin(), frameWarnings.end());
  r.tags.insert(r.tags.end(), frameTags.begin(), frameTags.end());
  if (wrongPalettes > 0 && flc) {
    w.push_back("FLC file with " + std::to_string(wrongPalettes) +
                " palette chunk(s) of type 11 (6-bit components), the first in frame " +
                std::to_string(wrongPaletteFrame) +
                ": this reader divides every palette component of an FLC file by 4, so these "
                "colours come out four times too dark");
  }
  if (wrongPalettes > 0 && !flc) {
    w.push_back("FLI file with " + std::to_string(wrongPalettes) +
                " palette chunk(s) of type 4 (8-bit components), the first in frame " +
                std::to_string(wrongPaletteFrame) +
                ": this reader loads the components of an FLI file as they stand, unscaled");
  }
  if (highPaletteFrame != 0) {
    w.push_back("frame " + std::to_string(highPaletteFrame) +
                " leaves palette values above 63: the VGA keeps only their low 6 bits");
  }
  if (wordDeltas > 0) {
    w.push_back("FLI file with " + std::to_string(wordDeltas) +
                " word-delta chunk(s) (type 7), the first in frame " +
                std::to_string(wordDeltaFrame) +
                ": this reader decodes them, readers that keep to the FLI chunk types may not");
  }
  if (oddTypes > 0) {
    w.push_back(std::to_string(oddTypes) + " frame(s) with a type other than " + Hex(FrameType, 4) +
                ", the first frame " + std::to_string(oddTypeFrame) +
                ": this reader decodes them as frames, other readers may skip them");
  }
  if (r.extraFrames > 0) {
    w.push_back(std::to_string(r.extraFrames) + " frame(s) after the header's " +
                std::to_string(r.header.frames) + " are never read" +
                (r.ringFrame ? " (the first is a ring frame: it turns the last picture back "
                               "into the first, for players that loop)"
                             : ""));
  }
  if (r.trailingBytes > 0 && !r.trailingZero) {
    w.push_back(std::to_string(r.trailingBytes) + " bytes after the last frame" +
                (r.extraFrames > 0 ? "s" : "") + ", not all of them zero, are never read");
  }
  r.tags.resize(w.size(), WarningTag{Issue::Other, 0});
  return r;
}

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
      case Issue::Other:
        break;
    }
    return "";
  };
  constexpr size_t Named = 5;  // frame numbers given before "and N more"
  // For each kind: the frames its warnings name, in order, and how many warnings it has.
  std::map<Issue, std::vector<unsigned>> frames;
  std::map<Issue, size_t> times;
  for (const WarningTag& t : r.tags) {
    std::vector<unsigned>& named = frames[t.issue];
    if (named.empty() || named.back() != t.frame) named.push_back(t.frame);
    ++times[t.issue];
  }
  std::vector<std::string> out;
  std::map<Issue, bool> done;
  for (size_t i = 0; i < r.warnings.size(); ++i) {
    const Issue issue = r.tags[i].issue;
    const std::vector<unsigned>& named = frames[issue];
    if (issue == Issue::Other || named.size() < 2) {
      out.push_back(r.warnings[i]);
      continue;
    }
    if (done[issue]) continue;
    done[issue] = true;
    std::string line = std::to_string(named.size()) + " frames " + summary(issue) + ": frames ";
    for (size_t k = 0; k < named.size() && k < Named; ++k) {
      if (k > 0) line += k + 1 == named.size() ? " and " : ", ";
      line += std::to_string(named[k]);
    }
    if (named.size() > Named) line += " and " + std::to_string(named.size() - Named) + " more";
    if (times[issue] > named.size()) {
      line += " (" + std::to_string(times[issue]) + " warnings in all)";
    }
    out.push_back(line + "; the first: " + r.warnings[i]);
  }
  return out;
}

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
    out.push_back("a picture of " + std::to_string(r.header.width) + " x " +
                  std::to_string(r.header.height) + " pixels needs a frame buffer of " +
                  Grouped(uint32_t{r.header.width} * r.header.height) +
                  " bytes; the player makes one of 1 to 65,535 bytes");
    return out;
  }
  if (r.stop != Stop::Complete) out.push_back(StopText(r));
  // The first frame that a chunk leaves half decoded.
  bool overrun = false;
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
    Append(out, "player    will not play it: %s\n", why.back().c_str());
    return out;
  }
  Append(out, "kind      %s (magic 0x%04X): palette components %s\n", Kind(r), r.header.magic,
         r.header.magic == FlcMagic ? "8-bit, divided by 4 when loaded"
                                    : "6-bit, loaded as they stand");
  Append(out, "picture   %u x %u (depth %u, flags 0x%04X)\n", r.header.width, r.header.height,
         r.header.depth, r.header.flags);
  Append(out, "speed     %s\n", SpeedText(r).c_str());
  Append(out, "frames    %u in the header, %zu decoded", r.header.frames, r.frames.size());
  if (r.firstPicture != 0) Append(out, "; the first picture in frame %u", r.firstPicture);
  Append(out, "\n");

  std::map<uint16_t, unsigned> chunks;
  uint64_t dataBytes = 0;
  unsigned prefixes = 0;
  const FrameInfo* largest = nullptr;
  for (const FrameInfo& f : r.frames) {
    for (const ChunkInfo& c : f.chunkList) {
      if (c.headerRead) ++chunks[c.type];
    }
    dataBytes += f.dataBytes + FrameHeaderSize;
    prefixes += f.prefixes;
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
          Append(out, " (overrun)");
        } else if (c.consumed != c.size) {
          Append(out, " (read %u)", c.consumed);
        }
      }
      if (!f.overrun && f.readCursor < f.dataBytes)
        Append(out, ", %u bytes unread", f.dataBytes - f.readCursor);
      Append(out, "\n");
    }
  }
  const std::vector<std::string> warnings = GroupedWarnings(r);
  Append(out, "warnings  %zu%s\n", r.warnings.size(),
         warnings.size() < r.warnings.size() ? ", those of one kind in one line" : "");
  for (const std::string& w : warnings) Append(out, "warning: %s\n", w.c_str());
  return out;
}

}  // namespace flicinspect
