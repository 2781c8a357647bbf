// FlicAnimation::DecodeDelta: the line form and the word form of the delta chunk.
//
// Line form (wordForm 0): the first line, a line count, and per line a byte packet count.
// Word form (wordForm 1): a line count, and per line control words ending with the
// packet count. Packets: a skip in pixels, then a signed size: above 0, size units of
// literal pixels; 0 or less, one unit written -size times. A unit is a byte in the line
// form and a word (two pixels) in the word form.
//
// Two ways through the same packets, which decode alike. The careful way reads every byte
// through ChunkInput and stores every pixel through PictureOutput, each with its own
// test. The batched way (DecodeFastLines) tests one window of the frame's data and one of
// the picture for a group of packets, then decodes them with no test of their own; it
// pays where every far access is checked (the host), and runs where the platform says so
// (platform::FarBatches). Near the end of the data or of the picture, and at packets
// outside the format, it hands over to the careful way where it stopped.
//
// Where each bound is proved:
// - Reads of the frame's data. Careful way: ChunkInput reads nothing beyond the data; a
//   request that runs past it reads as 0 and marks the frame overrun (chunk_access.h).
//   Batched way: every read lies in a window of the readable data that FarTryWindow has
//   tested against ChunkInput::End(), of Group x MaxPacketBytes for a group of packets,
//   MaxPacketBytes for one, or the packet's own length read from its head; no packet
//   reads more than MaxPacketBytes (Form), and each one's window starts where those
//   before it in the group stopped (FastPackets).
// - Stores into the picture. Careful way: PictureOutput clips every copy and run at the
//   end of the picture. Batched way: windows of the picture tested the same way, of
//   Group x MaxReach, MaxReach or the packet's own reach; no packet reaches further than
//   MaxReach pixels beyond the position before its skip.
// - No 32-bit sum wraps: a row offset is held at the end of the picture (so at most
//   65,535) after the first line, every row skip and every line (PictureOutput::Clamp);
//   a first line or a row skip adds at most 65,535 x 65,535, and the packets of a line,
//   at most 0x3FFF of them, move the position on by at most MaxReach each.
// - The loops end: every line reads at least one byte (two in the word form), every
//   packet at least two, and the frame's data ends; the batched way counts its lines and
//   packets down from the chunk's own counts.
// - Offsets fit 16 bits: every FarAdd and FarWindow stays inside a block of at most
//   64 KB, the frame's data or the picture, in which its window was tested first.
#include "flic/chunk_access.h"
#include "flic/decoder_ways.h"
#include "flic/flic_animation.h"
#include "platform/far.h"

namespace {

// Control words of the word form, by their two top bits. The first word at or below
// PacketCountLimit is the line's packet count.
constexpr uint16_t PacketCountLimit = 0x3FFF;
constexpr uint16_t SkipRowsWords = 0xC000;   // 0xC000-0xFFFF: 65,536 - word rows are skipped
constexpr uint16_t LastPixelWords = 0x8000;  // 0x8000-0xBFFF: low byte into the row's last pixel

// One word of the word form before a line's packet count, acted on at once: true for a
// control word, false for the packet count, which ends them. Both ways decode them here: a
// row skip moves rowOffset (held at the end of the picture of pictureBytes), and the value
// of a last-pixel word goes to set(position, value), each way's own store of one pixel.
template <class SetPixel>
FLIC_PACKET_CALL bool ControlWord(uint16_t word, uint32_t rowBytes, uint32_t pictureBytes,
                                  uint32_t& rowOffset, SetPixel set) {
  if (__builtin_expect(word <= PacketCountLimit, 1)) return false;
  if (word >= SkipRowsWords) {
    const uint32_t skipped = rowOffset + (0x10000u - word) * rowBytes;
    rowOffset = skipped < pictureBytes ? skipped : pictureBytes;
  } else if (word >= LastPixelWords && rowBytes != 0) {
    set(rowOffset + rowBytes - 1, static_cast<uint8_t>(word));
  }  // 0x4000-0x7FFF: no effect
  return true;
}

// The packets of one form; a unit is two pixels in the word form and one in the line form.
template <bool WordForm>
struct Form {
  static constexpr uint32_t unit = WordForm ? 2 : 1;
  // The most a packet reads (skip, size and 127 units of literals) and the farthest pixel
  // it reaches beyond the position before its skip (a skip of 255, then a run of 128 units).
  static constexpr uint32_t MaxPacketBytes = 2 + 127 * unit;
  static constexpr uint32_t MaxReach = 255 + 128 * unit;
};

// One packet through windows that hold all it may touch: bytes of at least MaxPacketBytes
// from the packet's first byte, pixels of at least MaxReach from the position before its
// skip. Adds the bytes it read to read and the pixels it moved the position by to reach.
template <bool WordForm>
FLIC_PACKET_CALL void FastPacket(FarPtr bytes, FarPtr pixels, uint32_t& read, uint32_t& reach) {
  constexpr uint32_t unit = Form<WordForm>::unit;
  const uint32_t skip = FarGet8(bytes);
  const int32_t size = static_cast<int8_t>(FarGet8(FarAdd(bytes, 1)));
  pixels = FarAdd(pixels, static_cast<uint16_t>(skip));
  // Packets of one or two units, most of those of dense deltas, each by the one move of
  // its own length (one, two or four bytes).
  if (size > 0) {
    const uint32_t count = static_cast<uint32_t>(size) * unit;
    const FarPtr literals = FarAdd(bytes, 2);
    if (size > 2) {
      FarCopy(pixels, literals, static_cast<uint16_t>(count));
    } else if (WordForm && size == 2) {
      FarCopy(pixels, literals, 4);
    } else if (WordForm || size == 2) {
      FarSet16(pixels, FarGet16(literals));
    } else {
      FarSet8(pixels, FarGet8(literals));
    }
    read += 2 + count;
    reach += skip + count;
  } else {
    const uint32_t count = static_cast<uint32_t>(-size);
    const FarPtr value = FarAdd(bytes, 2);
    if (WordForm) {
      const uint16_t word = FarGet16(value);
      if (count == 1) {
        FarSet16(pixels, word);
      } else if (count == 2) {
        FarFillWord(pixels, word, 2);
      } else {
        FarFillWord(pixels, word, static_cast<uint16_t>(count));
      }
    } else {
      const uint8_t byte = FarGet8(value);
      if (count == 1) {
        FarSet8(pixels, byte);
      } else if (count == 2) {
        FarSet16(pixels, static_cast<uint16_t>(byte * 0x0101u));
      } else {
        FarFill(pixels, byte, static_cast<uint16_t>(count));
      }
    }
    read += 2 + unit;
    reach += skip + count * unit;
  }
}

// One packet on its own: cursor and position move past it.
template <bool WordForm>
FLIC_PACKET_CALL void FastPacketAt(FarPtr bytes, FarPtr pixels, uint32_t& cursor,
                                   uint32_t& position) {
  uint32_t read = 0;
  uint32_t reach = 0;
  FastPacket<WordForm>(bytes, pixels, read, reach);
  cursor += read;
  position += reach;
}

// Packets whose bytes all lie in the frame's data and whose pixels all lie in the picture,
// however large their skip and size, need no test of their own: each reads at most
// MaxPacketBytes and reaches at most MaxReach pixels on. So the loop's own condition tests
// one window in the readable data and one in the picture for a group of Group packets,
// Group times those sizes; each packet's windows lie at what the packets before it in the
// group read and reached, which the compiler bounds, and the accesses through them are
// checked against their constant sizes, which it proves. Single packets the same way
// where a group's windows do not fit, and at last with windows of the packet's own size,
// read from its head, against which its accesses are then checked as they run. Stops
// before the first packet whose windows do not fit (near the end of the data or of the
// picture, or a packet outside the format), which takes the way of one test at a time;
// returns the packets it left.
template <bool WordForm>
FLIC_PACKET_CALL uint32_t FastPackets(FarPtr data, FarPtr picture, uint32_t& cursorAt,
                                      uint32_t& positionAt, uint32_t packets) {
  using F = Form<WordForm>;
  constexpr uint32_t Group = 4;
  uint32_t cursor = cursorAt;
  uint32_t position = positionAt;
  uint32_t left = packets;
  FarPtr bytes = FarNull();
  FarPtr pixels = FarNull();
  while (left >= Group && FarTryWindow(data, cursor, Group * F::MaxPacketBytes, bytes) &&
         FarTryWindow(picture, position, Group * F::MaxReach, pixels)) {
    uint32_t read = 0;
    uint32_t reach = 0;
    FastPacket<WordForm>(bytes, pixels, read, reach);
    FastPacket<WordForm>(FarWindow(bytes, static_cast<uint16_t>(read), F::MaxPacketBytes),
                         FarWindow(pixels, static_cast<uint16_t>(reach), F::MaxReach), read, reach);
    FastPacket<WordForm>(FarWindow(bytes, static_cast<uint16_t>(read), F::MaxPacketBytes),
                         FarWindow(pixels, static_cast<uint16_t>(reach), F::MaxReach), read, reach);
    FastPacket<WordForm>(FarWindow(bytes, static_cast<uint16_t>(read), F::MaxPacketBytes),
                         FarWindow(pixels, static_cast<uint16_t>(reach), F::MaxReach), read, reach);
    cursor += read;
    position += reach;
    left -= Group;
  }
  while (left != 0 && FarTryWindow(data, cursor, F::MaxPacketBytes, bytes) &&
         FarTryWindow(picture, position, F::MaxReach, pixels)) {
    FastPacketAt<WordForm>(bytes, pixels, cursor, position);
    --left;
  }
  FarPtr head = FarNull();
  while (left != 0 && FarTryWindow(data, cursor, 2, head)) {
    const uint32_t skip = FarGet8(head);
    const int32_t size = static_cast<int8_t>(FarGet8(FarAdd(head, 1)));
    const uint32_t units = static_cast<uint32_t>(size > 0 ? size : -size);
    const uint32_t reads = 2 + (size > 0 ? units : 1) * F::unit;
    if (!FarTryWindow(data, cursor, reads, bytes) ||
        !FarTryWindow(picture, position, skip + units * F::unit, pixels)) {
      break;
    }
    FastPacketAt<WordForm>(bytes, pixels, cursor, position);
    --left;
  }
  cursorAt = cursor;
  positionAt = position;
  return left;
}

// Where the decoding of a chunk's lines stands, between the fast way and the careful one.
struct LinesAt {
  uint32_t cursor;     // in the frame's data
  uint32_t rowOffset;  // of the line begun last, or of the next when none is under way
  uint32_t lines;      // lines not yet begun (whose packet count is still to be read)
  uint32_t packets;    // packets left of the line under way; 0 when none is
  uint32_t position;   // of the next of those packets
};

// Lines, and their packets, as far as their bytes lie in the frame's data and their
// pixels in the picture (see FastPackets); the control words of the word form too. Stops
// at the first line whose head, or packet whose bytes or pixels, do not lie there, which
// the careful way then takes on from at. A function of its own, so that the loop's few
// values stay in registers.
template <bool WordForm>
__attribute__((noinline)) void DecodeFastLines(FarPtr frameData, uint32_t end, FarPtr frameBuffer,
                                               uint32_t pictureBytes, uint32_t rowBytes,
                                               LinesAt& at) {
  const FarPtr data = FarWindow(frameData, 0, static_cast<uint16_t>(end));
  const FarPtr picture = FarWindow(frameBuffer, 0, static_cast<uint16_t>(pictureBytes));
  const auto set = [picture](uint32_t pixelAt, uint8_t value) {
    FarPtr pixel = FarNull();
    if (FarTryWindow(picture, pixelAt, 1, pixel)) FarSet8(pixel, value);
  };
  uint32_t cursor = at.cursor;
  uint32_t rowOffset = at.rowOffset;
  uint32_t lines = at.lines;
  uint32_t packets = 0;
  uint32_t position = rowOffset;
  FarPtr head = FarNull();
  while (lines != 0) {
    uint32_t count;
    if (WordForm) {
      uint16_t word = 0;
      bool read;  // a word lay in the data
      while ((read = FarTryWindow(data, cursor, 2, head)) &&
             ControlWord(word = FarGet16(head), rowBytes, pictureBytes, rowOffset, set)) {
        cursor += 2;
      }
      if (!read) break;
      count = word;
      cursor += 2;
    } else {
      if (!FarTryWindow(data, cursor, 1, head)) break;
      count = FarGet8(head);
      cursor += 1;
    }
    --lines;
    position = rowOffset;
    packets = FastPackets<WordForm>(data, picture, cursor, position, count);
    if (packets != 0) break;
    const uint32_t next = rowOffset + rowBytes;
    rowOffset = next < pictureBytes ? next : pictureBytes;
  }
  at.cursor = cursor;
  at.rowOffset = rowOffset;
  at.lines = lines;
  at.packets = packets;
  at.position = position;
}

// The lines of a chunk, the batched way first where Batched (see the top of this file).
template <bool WordForm, bool Batched>
FLIC_PACKET_CALL void DecodeLines(ChunkInput& in, const PictureOutput& out, uint32_t rowBytes) {
  constexpr uint32_t unit = Form<WordForm>::unit;
  uint32_t rowOffset = 0;
  if (!WordForm) rowOffset = out.Clamp(uint32_t{in.Word()} * rowBytes);
  const uint16_t lines = in.Word();
  for (uint16_t line = 0; line < lines && !in.Overrun(); ++line) {
    uint16_t packets = 0;  // of the line, or those left of it when the fast way began it
    uint32_t position = 0;
    bool begun = false;
    if constexpr (Batched) {
      LinesAt at{in.Cursor(), rowOffset, static_cast<uint32_t>(lines - line), 0, 0};
      DecodeFastLines<WordForm>(in.Data(), in.End(), out.Picture(), out.Size(), rowBytes, at);
      in.MoveTo(at.cursor);
      rowOffset = at.rowOffset;
      line = static_cast<uint16_t>(lines - at.lines);
      if (at.packets != 0) {
        begun = true;
        --line;
        packets = static_cast<uint16_t>(at.packets);
        position = at.position;
      } else if (line == lines) {
        break;
      }
    }
    if (!begun) {
      if (WordForm) {
        // Once the frame has overrun, the word reads as 0: a packet count.
        const auto set = [&out](uint32_t at, uint8_t value) { out.Set(at, value); };
        uint16_t word = in.Word();
        while (ControlWord(word, rowBytes, out.Size(), rowOffset, set)) word = in.Word();
        packets = word;
      } else {
        packets = in.Byte();
      }
      position = rowOffset;
    }
    // Each packet consumes at least two bytes, so the loop is bounded by the data.
    for (uint16_t packet = 0; packet < packets; ++packet) {
      uint8_t skip, sizeByte;
      in.Pair(skip, sizeByte);
      position += skip;
      const int8_t size = static_cast<int8_t>(sizeByte);
      if (size > 0) {
        const uint32_t bytes = static_cast<uint32_t>(size) * unit;
        out.Copy(in, position, bytes);
        position += bytes;
      } else {
        const uint32_t count = static_cast<uint32_t>(-size);
        if (WordForm) {
          const uint16_t word = in.Word();
          if (in.Overrun()) break;
          out.FillWords(position, word, count);
        } else {
          const uint8_t value = in.Byte();
          if (in.Overrun()) break;
          out.Fill(position, value, count);
        }
        position += count * unit;
      }
      if (in.Overrun()) break;
    }
    rowOffset = out.Clamp(rowOffset + rowBytes);
  }
}

// The lines of one form, the way given.
template <bool Batched>
FLIC_PACKET_CALL void DecodeDeltaLines(FlicAnimation& a, int16_t wordForm) {
  ChunkInput in(a);
  const PictureOutput out(a);
  if (wordForm) {
    DecodeLines<true, Batched>(in, out, a.width);
  } else {
    DecodeLines<false, Batched>(in, out, a.width);
  }
  a.pictureReady = 1;
}

}  // namespace

void FlicAnimation::DecodeDelta(int16_t wordForm) {
  DecodeDeltaLines<platform::FarBatches>(*this, wordForm);
}

void DecodeDeltaBy(FlicAnimation& a, int16_t wordForm, bool batched) {
  if constexpr (platform::FarBatches) {
    if (!batched) {
      DecodeDeltaLines<false>(a, wordForm);
      return;
    }
  }
  a.DecodeDelta(wordForm);
}
