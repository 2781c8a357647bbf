#include "lib/flicenc/flicenc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "lib/vga_colour/vga_colour.h"

namespace flicenc {

namespace {

void Put8(Bytes& out, unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Set32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---------------------------------------------------------------------------------------
// Packets of one row
//
// The three row-based forms (line delta, word delta, byte run) share one shape: a row is
// covered by packets, each either a literal (its pixels follow) or a run (one unit
// follows and is repeated). A unit is one pixel, or a pixel pair in the word form. The
// delta forms may pass over unchanged pixels with a skip byte before each packet; a
// packet may also cover unchanged pixels (it writes their value again) when that is
// cheaper than starting a new packet. The cheapest cover is found by a shortest-path
// search over the positions of the row.

struct RowForm {
  int unit;         // pixels per unit
  int maxLiteral;   // units in one literal packet
  int maxRun;       // units in one run packet
  int header;       // bytes of a packet before its data (skip and size, or size only)
  int fillerCost;   // bytes of a packet that only carries the position over a long gap
  int fillerReach;  // pixels that such a packet moves the position at most
  int maxPackets;   // packets one row may hold
};

// Line delta: skip uint8, size int8 (literal 1..127, run 1..128 pixels). A gap of more
// than 255 pixels is crossed by packets of skip 255 and one literal pixel.
constexpr RowForm LineForm{1, 127, 128, 2, 3, 256, 255};
// Word delta: as the line form with pixel pairs as units; skips stay in pixels.
constexpr RowForm WordForm{2, 127, 128, 2, 4, 257, 0x3FFF};
// Byte run: size int8 only (literal 1..128, run 1..127 pixels); every pixel is covered.
constexpr RowForm ByteRunForm{1, 128, 127, 1, 0, 0, 255};

constexpr int MaxSkip = 255;

struct Packet {
  int start;  // pixel offset in the row
  int units;
  bool run;
};

int Fillers(const RowForm& form, int gap) {
  if (gap <= MaxSkip) return 0;
  return (gap - MaxSkip + form.fillerReach - 1) / form.fillerReach;
}

// Scratch arrays of the row search, kept between rows to avoid reallocation.
struct RowSearch {
  std::vector<int> next;       // first changed pixel at or after each position (width if none)
  std::vector<int> runs;       // units of a run starting at each position
  std::vector<int64_t> cost;   // cheapest cover of the row up to each position
  std::vector<int> fromState;  // where the last packet of that cover began its skip
  std::vector<Packet> fromPacket;
  std::vector<int64_t> start;  // cheapest cost of a packet header at each position
  std::vector<int> startFrom;
  std::vector<int> window[2];  // literal starts by parity, their values increasing
};

// Covers the changed pixels of one row. changed[x] says whether pixel x must be
// written; pixels is the row of the new picture. Returns false when no cover within
// the form's packet limit was found.
//
// Positions are visited left to right. Reaching position i with every change before it
// covered, the next packet starts at i, at the next changed pixel, or (pairs) one pixel
// before it. A run takes as many units as repeat. A literal from j may end at any k up
// to its longest; it costs its start's cost plus k - j, so the cheapest literal ending
// at k comes from the start with the least cost - j in a sliding window.
bool CoverRow(const RowForm& form, const uint8_t* pixels, const std::vector<uint8_t>& changed,
              int width, RowSearch& s, std::vector<Packet>& packets) {
  const int unit = form.unit;
  const int longest = form.maxLiteral * unit;
  s.next.assign(width + 1, width);
  for (int x = width - 1; x >= 0; --x) s.next[x] = changed[x] ? x : s.next[x + 1];
  s.runs.assign(width + 1, 0);
  for (int x = width - unit; x >= 0; --x) {
    const bool same = x + 2 * unit <= width && pixels[x] == pixels[x + unit] &&
                      (unit == 1 || pixels[x + 1] == pixels[x + unit + 1]);
    s.runs[x] = same ? 1 + s.runs[x + unit] : 1;
  }

  // Retried with a growing charge per packet when a row needs too many packets; at the
  // largest charge a packet costs more than any packet can save.
  for (int64_t charge = 0; charge <= 4096; charge = charge == 0 ? 1 : charge * 4) {
    const int64_t inf = INT64_MAX;
    s.cost.assign(width + 1, inf);
    s.fromState.assign(width + 1, -1);
    s.fromPacket.assign(width + 1, Packet{0, 0, false});
    s.start.assign(width + 1, inf);
    s.startFrom.assign(width + 1, -1);
    s.window[0].clear();
    s.window[1].clear();
    size_t front[2] = {0, 0};
    s.cost[0] = 0;
    int best = -1;
    auto relax = [&](int to, int64_t c, int from, Packet p) {
      if (c < s.cost[to]) {
        s.cost[to] = c;
        s.fromState[to] = from;
        s.fromPacket[to] = p;
      }
    };
    auto literal = [&](int j, int k) {
      relax(k, s.start[j] + (k - j), s.startFrom[j], Packet{j, (k - j) / unit, false});
    };
    for (int i = 0; i <= width; ++i) {
      // Literals ending at i. The start i - unit has its final cost now: no position
      // after it can start a packet there.
      if (i >= unit && s.start[i - unit] != inf) {
        const int j = i - unit;
        std::vector<int>& w = s.window[j % unit];
        while (w.size() > front[j % unit] && s.start[w.back()] - w.back() >= s.start[j] - j) {
          w.pop_back();
        }
        w.push_back(j);
        if (j + longest <= width) literal(j, j + longest);
      }
      if (i >= unit) {
        std::vector<int>& w = s.window[i % unit];
        size_t& f = front[i % unit];
        while (f < w.size() && w[f] < i - longest) ++f;
        if (f < w.size()) literal(w[f], i);
      }

      if (s.cost[i] == inf) continue;
      const int n = s.next[i];
      if (n == width) {
        if (best < 0 || s.cost[i] < s.cost[best]) best = i;
        continue;
      }
      const int starts[3] = {i, n != i ? n : -1, unit == 2 && n - 1 > i ? n - 1 : -1};
      for (int j : starts) {
        if (j < 0 || j + unit > width) continue;
        const int gap = j - i;
        if (gap > MaxSkip && form.fillerCost == 0) continue;
        const int64_t packet =
            s.cost[i] + Fillers(form, gap) * (form.fillerCost + charge) + form.header + charge;
        if (packet < s.start[j]) {
          s.start[j] = packet;
          s.startFrom[j] = i;
        }
        // A run as long as the pixels allow, or one unit shorter so that a following
        // packet may start one unit earlier.
        const int run = std::min(form.maxRun, s.runs[j]);
        for (int units = run; units >= 1 && units >= run - 1; --units) {
          relax(j + units * unit, packet + unit, i, Packet{j, units, true});
        }
      }
    }
    if (best < 0) return false;

    packets.clear();
    int count = 0;
    for (int at = best; at != 0; at = s.fromState[at]) {
      const Packet& p = s.fromPacket[at];
      packets.push_back(p);
      count += 1 + Fillers(form, p.start - s.fromState[at]);
    }
    std::reverse(packets.begin(), packets.end());
    if (count <= form.maxPackets) return true;
  }
  return false;
}

// Writes a row's packets in the line or word form (skip, size, data), with the filler
// packets that long gaps need. Returns the number of packets written.
int PutDeltaPackets(Bytes& out, const RowForm& form, const uint8_t* pixels,
                    const std::vector<Packet>& packets) {
  const int unit = form.unit;
  int position = 0;
  int count = 0;
  for (const Packet& p : packets) {
    while (p.start - position > MaxSkip) {
      const int skip = std::min(MaxSkip, p.start - position - unit);
      Put8(out, static_cast<unsigned>(skip));
      Put8(out, 1);
      out.insert(out.end(), pixels + position + skip, pixels + position + skip + unit);
      position += skip + unit;
      ++count;
    }
    Put8(out, static_cast<unsigned>(p.start - position));
    if (p.run) {
      Put8(out, static_cast<unsigned>(-p.units) & 0xFF);
      out.insert(out.end(), pixels + p.start, pixels + p.start + unit);
    } else {
      Put8(out, static_cast<unsigned>(p.units));
      out.insert(out.end(), pixels + p.start, pixels + p.start + p.units * unit);
    }
    position = p.start + p.units * unit;
    ++count;
  }
  return count;
}

bool RowDiffers(const uint8_t* a, const uint8_t* b, int width) {
  return std::memcmp(a, b, static_cast<size_t>(width)) != 0;
}

void MarkChanges(const uint8_t* previous, const uint8_t* current, int width,
                 std::vector<uint8_t>& changed) {
  changed.resize(width);
  for (int x = 0; x < width; ++x) changed[x] = previous[x] != current[x];
}

// Why the player cannot hold a picture of this size; empty when it can.
std::string PictureError(uint16_t width, uint16_t height) {
  if (width == 0 || height == 0 || size_t{width} * height > MaxPictureBytes) {
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is not supported";
  }
  return {};
}

bool PaletteInRange(const uint8_t* palette) {
  return std::all_of(palette, palette + PaletteBytes, [](uint8_t v) { return v <= 63; });
}

// Errors of frames as the Encoder class throws them.
[[noreturn]] void Throw(const std::string& error, bool length) {
  if (length) throw std::length_error("flicenc: " + error);
  throw std::invalid_argument("flicenc: " + error);
}

constexpr char TooLarge[] = "more than the player reads";

}  // namespace

const char* PictureName(Picture picture) {
  switch (picture) {
    case Picture::Auto:
      return "auto";
    case Picture::None:
      return "none";
    case Picture::Black:
      return "black";
    case Picture::LineDelta:
      return "line delta";
    case Picture::WordDelta:
      return "word delta";
    case Picture::ByteRun:
      return "byte run";
    case Picture::Copy:
      return "copy";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------
// Payloads

std::optional<Bytes> EncodeColor(const uint8_t* previous, const uint8_t* palette, FileKind kind) {
  auto entryChanged = [&](int e) {
    return previous == nullptr || std::memcmp(previous + 3 * e, palette + 3 * e, 3) != 0;
  };
  Bytes out;
  Put16(out, 0);
  unsigned packets = 0;
  int index = 0;  // the entry the decoder's colour index stands at
  for (int e = 0; e < 256;) {
    if (!entryChanged(e)) {
      ++e;
      continue;
    }
    int end = e;
    while (end < 256 && entryChanged(end)) ++end;
    Put8(out, static_cast<unsigned>(e - index));
    Put8(out, static_cast<unsigned>(end - e) & 0xFF);  // 256 entries are written as 0
    for (int c = 3 * e; c < 3 * end; ++c) {
      const unsigned v = palette[c];
      Put8(out, kind == FileKind::Flc ? vga_colour::Level8(v) : v);
    }
    ++packets;
    index = end;
    e = end;
  }
  if (packets == 0) return std::nullopt;
  out[0] = static_cast<uint8_t>(packets);
  out[1] = static_cast<uint8_t>(packets >> 8);
  return out;
}

std::optional<Bytes> EncodeByteRun(const uint8_t* pixels, uint16_t width, uint16_t height) {
  Bytes out;
  RowSearch search;
  std::vector<uint8_t> all(width, 1);
  std::vector<Packet> packets;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t{width} * y;
    if (!CoverRow(ByteRunForm, row, all, width, search, packets)) return std::nullopt;
    Put8(out, static_cast<unsigned>(packets.size()));
    for (const Packet& p : packets) {
      if (p.run) {
        Put8(out, static_cast<unsigned>(p.units));
        Put8(out, row[p.start]);
      } else {
        Put8(out, static_cast<unsigned>(-p.units) & 0xFF);
        out.insert(out.end(), row + p.start, row + p.start + p.units);
      }
    }
  }
  return out;
}

Bytes EncodeCopy(const uint8_t* pixels, uint16_t width, uint16_t height) {
  return Bytes(pixels, pixels + size_t{width} * height);
}

std::optional<Bytes> EncodeLineDelta(const uint8_t* previous, const uint8_t* current,
                                     uint16_t width, uint16_t height) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < height; ++y) {
    const size_t at = size_t{width} * y;
    if (RowDiffers(previous + at, current + at, width)) {
      if (first < 0) first = y;
      last = y;
    }
  }
  Bytes out;
  if (first < 0) {
    Put16(out, 0);
    Put16(out, 0);
    return out;
  }
  Put16(out, static_cast<unsigned>(first));
  Put16(out, static_cast<unsigned>(last - first + 1));
  RowSearch search;
  std::vector<uint8_t> changed;
  std::vector<Packet> packets;
  for (int y = first; y <= last; ++y) {
    const size_t at = size_t{width} * y;
    if (!RowDiffers(previous + at, current + at, width)) {
      Put8(out, 0);
      continue;
    }
    MarkChanges(previous + at, current + at, width, changed);
    if (!CoverRow(LineForm, current + at, changed, width, search, packets)) return std::nullopt;
    const size_t countAt = out.size();
    Put8(out, 0);
    out[countAt] = static_cast<uint8_t>(PutDeltaPackets(out, LineForm, current + at, packets));
  }
  return out;
}

std::optional<Bytes> EncodeWordDelta(const uint8_t* previous, const uint8_t* current,
                                     uint16_t width, uint16_t height) {
  Bytes out;
  Put16(out, 0);
  unsigned lines = 0;
  int skipped = 0;  // unchanged rows since the last line
  RowSearch search;
  std::vector<uint8_t> changed;
  std::vector<Packet> packets;
  std::vector<Packet> withLastPixel;
  Bytes plain;
  Bytes alternative;
  for (int y = 0; y < height; ++y) {
    const size_t at = size_t{width} * y;
    const uint8_t* row = current + at;
    if (!RowDiffers(previous + at, row, width)) {
      ++skipped;
      continue;
    }
    for (; skipped > 0; skipped -= std::min(skipped, 0x4000)) {
      Put16(out, 0x10000u - static_cast<unsigned>(std::min(skipped, 0x4000)));
    }
    // Two ways to set the row's last pixel: by packets, or by a control word before the
    // packet count. Both are tried when it changed; the shorter one is kept.
    MarkChanges(previous + at, row, width, changed);
    plain.clear();
    bool plainOk = CoverRow(WordForm, row, changed, width, search, packets);
    if (plainOk) {
      Put16(plain, 0);
      const int count = PutDeltaPackets(plain, WordForm, row, packets);
      plain[0] = static_cast<uint8_t>(count);
      plain[1] = static_cast<uint8_t>(count >> 8);
    }
    bool alternativeOk = false;
    if (changed[width - 1]) {
      changed[width - 1] = 0;
      alternative.clear();
      alternativeOk = CoverRow(WordForm, row, changed, width, search, withLastPixel);
      if (alternativeOk) {
        Put16(alternative, 0x8000u | row[width - 1]);
        Put16(alternative, 0);
        const int count = PutDeltaPackets(alternative, WordForm, row, withLastPixel);
        alternative[2] = static_cast<uint8_t>(count);
        alternative[3] = static_cast<uint8_t>(count >> 8);
      }
    }
    if (!plainOk && !alternativeOk) return std::nullopt;
    const Bytes& line =
        alternativeOk && (!plainOk || alternative.size() < plain.size()) ? alternative : plain;
    out.insert(out.end(), line.begin(), line.end());
    ++lines;
  }
  if (lines > 0xFFFF) return std::nullopt;
  out[0] = static_cast<uint8_t>(lines);
  out[1] = static_cast<uint8_t>(lines >> 8);
  return out;
}

// ---------------------------------------------------------------------------------------
// Encoder

Encoder::Encoder(FileKind kind, uint16_t width, uint16_t height, uint32_t speed)
    : kind_(kind), width_(width), height_(height), speed_(speed) {
  if (std::string error = PictureError(width, height); !error.empty()) Throw(error, false);
}

const FrameInfo& Encoder::AddFrame(const Bytes& pixels, const Bytes& palette, Picture request) {
  if (pixels.size() != size_t{width_} * height_) {
    throw std::invalid_argument("flicenc: picture has " + std::to_string(pixels.size()) +
                                " pixels, expected " + std::to_string(size_t{width_} * height_));
  }
  if (palette.size() != PaletteBytes) {
    throw std::invalid_argument("flicenc: palette has " + std::to_string(palette.size()) +
                                " components, expected 768");
  }
  return AddFrame(pixels.data(), palette.data(), request);
}

EncodedFrame EncodeFrame(FileKind kind, uint16_t width, uint16_t height,
                         const uint8_t* previousPixels, const uint8_t* previousPalette,
                         const uint8_t* pixels, const uint8_t* palette, bool allowWordDelta,
                         Picture request) {
  EncodedFrame frame;
  auto refuse = [&](std::string error) {
    frame.error = std::move(error);
    return frame;
  };
  if (std::string error = PictureError(width, height); !error.empty()) return refuse(error);
  if (!PaletteInRange(palette)) return refuse("a palette component above 63");
  const size_t count = size_t{width} * height;
  const bool first = previousPixels == nullptr;

  std::optional<Bytes> colour = EncodeColor(first ? nullptr : previousPalette, palette, kind);

  // The candidates in the order that settles ties.
  struct Candidate {
    Picture picture;
    uint16_t type;
    std::optional<Bytes> payload;
  };
  std::vector<Candidate> candidates;
  auto want = [&](Picture p) { return request == Picture::Auto || request == p; };
  const bool same = !first && std::memcmp(previousPixels, pixels, count) == 0;
  const bool black = std::all_of(pixels, pixels + count, [](uint8_t v) { return v == 0; });
  if (request == Picture::None && !same) {
    return refuse(first ? "the first frame needs a picture"
                        : "the frame differs from the previous one");
  }
  if (request == Picture::Black && (first || !black)) {
    return refuse(first ? "the first frame cannot be black" : "a black frame must be all zero");
  }
  if ((request == Picture::LineDelta || request == Picture::WordDelta) && first) {
    return refuse("the first frame needs a whole picture");
  }
  // The smallest payload so far; a kind that cannot be smaller is not tried.
  size_t smallest = SIZE_MAX;
  auto add = [&](Picture picture, uint16_t type, std::optional<Bytes> payload) {
    if (payload) smallest = std::min(smallest, payload->size());
    candidates.push_back({picture, type, std::move(payload)});
  };
  // A byte-run row takes its packet count and at least one packet of two bytes for every
  // 127 pixels.
  const size_t leastByteRun = size_t{height} * (1 + 2 * ((width + 126u) / 127u));
  Picture chosen = Picture::None;
  Bytes payload;
  uint16_t type = 0;
  if (!(same && (request == Picture::Auto || request == Picture::None))) {
    if (!first && black && want(Picture::Black)) add(Picture::Black, ChunkBlack, Bytes{});
    if (!first && want(Picture::LineDelta)) {
      add(Picture::LineDelta, ChunkDeltaLine,
          EncodeLineDelta(previousPixels, pixels, width, height));
    }
    if (!first && want(Picture::WordDelta) && (request == Picture::WordDelta || allowWordDelta)) {
      add(Picture::WordDelta, ChunkDeltaWord,
          EncodeWordDelta(previousPixels, pixels, width, height));
    }
    if (want(Picture::ByteRun) && (request == Picture::ByteRun || smallest > leastByteRun)) {
      add(Picture::ByteRun, ChunkByteRun, EncodeByteRun(pixels, width, height));
    }
    if (want(Picture::Copy) && (request == Picture::Copy || smallest > count)) {
      add(Picture::Copy, ChunkCopy, EncodeCopy(pixels, width, height));
    }
    const Candidate* best = nullptr;
    for (const Candidate& c : candidates) {
      if (c.payload && (best == nullptr || c.payload->size() < best->payload->size())) best = &c;
    }
    if (best == nullptr) {
      return refuse(std::string("the picture cannot be stored as ") + PictureName(request));
    }
    chosen = best->picture;
    type = best->type;
    payload = std::move(*best->payload);
  }

  Bytes& out = frame.bytes;
  Put32(out, 0);
  Put16(out, FrameType);
  Put16(out, static_cast<unsigned>(colour.has_value()) + (chosen != Picture::None));
  out.insert(out.end(), 8, 0);
  auto putChunk = [&](uint16_t chunkType, const Bytes& data) {
    Put32(out, static_cast<uint32_t>(ChunkHeaderSize + data.size()));
    Put16(out, chunkType);
    out.insert(out.end(), data.begin(), data.end());
  };
  if (colour) putChunk(kind == FileKind::Flc ? ChunkColor256 : ChunkColor64, *colour);
  if (chosen != Picture::None) putChunk(type, payload);
  // Frames have an even length: a pad byte after the last chunk when they would be odd.
  // The reader never reads past the last chunk, and a reader that takes a frame's data in
  // one piece then needs no extra byte for an odd count.
  if (out.size() % 2 != 0) Put8(out, 0);
  if (out.size() - FrameHeaderSize > MaxFrameDataBytes) {
    const size_t data = out.size() - FrameHeaderSize;
    out.clear();
    return refuse("the frame needs " + std::to_string(data) + " bytes of data, " + TooLarge);
  }
  Set32(out, 0, static_cast<uint32_t>(out.size()));
  frame.info = FrameInfo{chosen, colour.has_value(), out.size()};
  return frame;
}

const FrameInfo& Encoder::AddFrame(const uint8_t* pixels, const uint8_t* palette, Picture request) {
  if (info_.size() == 0xFFFF) Throw("more than 65,535 frames", true);
  const bool first = picture_.empty();
  const EncodedFrame frame =
      EncodeFrame(kind_, width_, height_, first ? nullptr : picture_.data(),
                  first ? nullptr : palette_.data(), pixels, palette, allowWordDelta_, request);
  if (!frame.error.empty()) {
    Throw("frame " + std::to_string(info_.size() + 1) + ": " + frame.error,
          frame.error.find(TooLarge) != std::string::npos);
  }
  return AppendFrame(frame, pixels, palette);
}

const FrameInfo& Encoder::AppendFrame(const EncodedFrame& frame, const uint8_t* pixels,
                                      const uint8_t* palette) {
  if (info_.size() == 0xFFFF) Throw("more than 65,535 frames", true);
  if (!frame.error.empty()) Throw(frame.error, false);
  body_.insert(body_.end(), frame.bytes.begin(), frame.bytes.end());
  picture_.assign(pixels, pixels + size_t{width_} * height_);
  palette_.assign(palette, palette + PaletteBytes);
  info_.push_back(frame.info);
  return info_.back();
}

Bytes FileHeader(FileKind kind, uint16_t width, uint16_t height, uint32_t speed, uint16_t frames,
                 size_t frameBytes) {
  Bytes out;
  Put32(out, static_cast<uint32_t>(FlicHeaderSize + frameBytes));
  Put16(out, kind == FileKind::Flc ? FlcMagic : FliMagic);
  Put16(out, frames);
  Put16(out, width);
  Put16(out, height);
  Put16(out, 8);  // bits per pixel
  Put16(out, 3);  // flags: the file was written to its end
  Put32(out, speed);
  out.resize(FlicHeaderSize, 0);
  return out;
}

Bytes Encoder::Finish() const {
  Bytes out =
      FileHeader(kind_, width_, height_, speed_, static_cast<uint16_t>(info_.size()), body_.size());
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

}  // namespace flicenc
