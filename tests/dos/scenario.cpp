// The file table and the decoder run through one scenario, built from the same sources
// for DOS and for the host; both builds must write the same RESULTS.TXT line for line.
//
// The program replaces the player's entry point (PlayerMain), so it starts and ends as
// the player does: the program-wide objects, the teardown, the exit status. Nothing here
// but the core's own calls: the results go out through dos::Open and dos::Write.
//
// In order:
//   slots     all 50 slots holding a DOS file at once
//   dos       the DOS file services on a file of its own (a write of 0 bytes must not cut
//             the file, seeks before the start are refused and leave the position)
//   far       far blocks of the largest size, written at their last byte
//   load      the fixtures opened read-only (held in extended memory when a driver is
//             there) and read back in odd and even pieces
//   scratch   a scratch file that grows, is closed, found again in other letter case
//   spill     a scratch file forced to disk by using up extended memory first
//   teardown  the file table torn down and built again: scratch files gone from disk
//   frames    the frame hashes of the fixtures and of a 320 x 200 file written here
//   raise     a file held in extended memory and a scratch file on disk, then error
//             code 3: the program ends with status 3, its teardown frees the block and
//             deletes that file (the caller checks the status, the file and the free
//             extended memory)
//
// The fixtures are FIXTURES\WORDS.FLC, FIXTURES\LINES.FLI and FIXTURES\SHORT.FLC in the
// current directory; the program writes its own files beside RESULTS.TXT.
#include <stddef.h>
#include <stdint.h>

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "platform/dos.h"
#include "platform/far.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

constexpr uint16_t CreateWrite = dos::ModeCreate | dos::ModeWriteOnly;
constexpr uint16_t CreateReadWrite = dos::ModeCreate | dos::ModeReadWrite;

const char* const Fixtures[] = {"FIXTURES\\WORDS.FLC", "FIXTURES\\LINES.FLI",
                                "FIXTURES\\SHORT.FLC"};
constexpr int FixtureCount = 3;

// ---- output

int16_t results = -1;

// One line of text, built in place and written with a newline.
class Line {
 public:
  Line& Text(const char* s) {
    while (*s != '\0' && used_ < Capacity) text_[used_++] = *s++;
    return *this;
  }
  Line& Int(int32_t v) {
    if (v < 0) {
      Text("-");
      return Unsigned(0u - static_cast<uint32_t>(v));
    }
    return Unsigned(static_cast<uint32_t>(v));
  }
  Line& Unsigned(uint32_t v) {
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0 && used_ < Capacity) text_[used_++] = digits[--n];
    return *this;
  }
  Line& Hex(uint32_t v) {
    for (int shift = 28; shift >= 0 && used_ < Capacity; shift -= 4) {
      text_[used_++] = "0123456789abcdef"[(v >> shift) & 0xF];
    }
    return *this;
  }
  Line& Word(const char* label, int32_t v) { return Text(" ").Text(label).Text(" ").Int(v); }
  ~Line() {
    text_[used_++] = '\n';
    dos::Write(results, FarFromNear(text_, used_), used_);
  }

 private:
  static constexpr uint16_t Capacity = 159;
  char text_[Capacity + 1];
  uint16_t used_ = 0;
};

// ---- helpers

// FNV-1a, 32 bits.
uint32_t Hash(uint32_t h, FarPtr p, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) {
    h ^= FarGet8(FarAdd(p, i));
    h *= 16777619u;
  }
  return h;
}
constexpr uint32_t HashStart = 2166136261u;

FarPtr Name(const char* s) {
  uint16_t n = 0;
  while (s[n] != '\0') ++n;
  return FarFromNear(const_cast<char*>(s), static_cast<uint16_t>(n + 1));
}

// Byte i of the scenario's made-up contents.
uint8_t Pattern(uint32_t i) { return static_cast<uint8_t>((i * 7 + (i >> 8) * 13) & 0xFF); }

void FillPattern(FarPtr p, uint32_t from, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) FarSet8(FarAdd(p, i), Pattern(from + i));
}

// The hash of a whole file read with DOS alone, and its length; -1 when it cannot be read.
int32_t DiskHash(const char* name, uint32_t& hash) {
  int16_t h = dos::Open(name, dos::ModeReadOnly);
  if (h == -1) return -1;
  uint8_t piece[256];
  int32_t length = 0;
  hash = HashStart;
  for (;;) {
    int16_t got = dos::Read(h, FarFromNear(piece, sizeof piece), sizeof piece);
    if (got <= 0) break;
    hash = Hash(hash, FarFromNear(piece, sizeof piece), static_cast<uint16_t>(got));
    length += got;
  }
  dos::Close(h);
  return length;
}

// Writes count bytes of the pattern (from offset from) to a slot, in pieces.
int32_t WritePattern(int16_t slot, uint32_t from, uint16_t count, uint16_t piece) {
  uint8_t buffer[512];
  int32_t written = 0;
  while (count > 0) {
    uint16_t n = count < piece ? count : piece;
    FillPattern(FarFromNear(buffer, sizeof buffer), from, n);
    int16_t got = Files().Write(slot, FarFromNear(buffer, sizeof buffer), n);
    if (got != static_cast<int16_t>(n)) return -1;
    written += n;
    from += n;
    count = static_cast<uint16_t>(count - n);
  }
  return written;
}

// Reads the slot from its position to the end in pieces of piece bytes; the hash and the
// number of bytes. Pieces that the slot refuses (a read from extended memory beyond the
// end) are retried one byte at a time.
int32_t ReadAll(int16_t slot, uint16_t piece, uint32_t& hash) {
  uint8_t buffer[512];
  int32_t total = 0;
  hash = HashStart;
  for (;;) {
    int16_t got = Files().Read(slot, FarFromNear(buffer, sizeof buffer), piece);
    if (got == -1 && piece > 1) {
      piece = 1;
      continue;
    }
    if (got <= 0) break;
    hash = Hash(hash, FarFromNear(buffer, sizeof buffer), static_cast<uint16_t>(got));
    total += got;
  }
  return total;
}

// Extended memory used up in the largest blocks the driver gives, and given back.
uint16_t hogs[16];
int hogCount = 0;

void UseUpExtendedMemory() {
  while (hogCount < 16) {
    uint16_t largest = 0, total = 0;
    if (Files().XmsQueryFree(largest, total) != 1 || largest == 0) return;
    uint16_t h = Files().XmsAllocate(largest);
    if (h == 0) return;
    hogs[hogCount++] = h;
  }
}

void GiveBackExtendedMemory() {
  while (hogCount > 0) Files().XmsFree(hogs[--hogCount]);
}

// ---- the parts

void DosServices() {
  Line().Text("dos missing").Word("open", dos::Open("NOFILE.DAT", dos::ModeReadOnly) != -1);
  dos::Delete("SVC.DAT");
  int16_t h = dos::Open("SVC.DAT", CreateReadWrite);
  Line().Text("dos create").Word("ok", h != -1);
  uint8_t bytes[16];
  FillPattern(FarFromNear(bytes, sizeof bytes), 0, sizeof bytes);
  FarPtr buf = FarFromNear(bytes, sizeof bytes);
  Line()
      .Text("dos write")
      .Word("ten", dos::Write(h, buf, 10))
      .Word("zero", dos::Write(h, buf, 0))
      .Word("max", dos::Write(h, buf, 0xFFFF))
      .Word("length", dos::FileLength(h));
  Line()
      .Text("dos seek")
      .Word("start", dos::Seek(h, 0, 0))
      .Word("zero", dos::Write(h, buf, 0))
      .Word("length", dos::FileLength(h))
      .Word("before", dos::Seek(h, -1, 0))
      .Word("here", dos::Seek(h, 0, 1));
  Line()
      .Text("dos seek")
      .Word("three", dos::Seek(h, 3, 0))
      .Word("back", dos::Seek(h, -4, 1))
      .Word("here", dos::Seek(h, 0, 1))
      .Word("end-4", dos::Seek(h, -4, 2))
      .Word("end-11", dos::Seek(h, -11, 2))
      .Word("here", dos::Seek(h, 0, 1))
      .Word("origin", dos::Seek(h, 0, 3))
      .Word("here", dos::Seek(h, 0, 1));
  Line()
      .Text("dos truncate")
      .Word("at", dos::Seek(h, 3, 0))
      .Word("cut", dos::Truncate(h))
      .Word("length", dos::FileLength(h))
      .Word("position", dos::Seek(h, 0, 1));
  // Reopened before reading beyond the end: DOSBox serves such a read from what its file
  // buffer held before the cut (real DOS delivers nothing there).
  dos::Close(h);
  h = dos::Open("SVC.DAT", dos::ModeReadWrite);
  Line()
      .Text("dos beyond")
      .Word("seek", dos::Seek(h, 5, 2))
      .Word("read", dos::Read(h, buf, 4))
      .Word("max", dos::Read(h, buf, 0xFFFF));
  dos::Seek(h, 0, 0);
  int16_t got = dos::Read(h, buf, 16);
  Line().Text("dos read").Word("got", got).Text(" hash ").Hex(Hash(HashStart, buf, 3));
  Line().Text("dos close").Word("first", dos::Close(h));
  h = dos::Open("SVC.DAT", CreateWrite);
  Line().Text("dos reopen").Word("length", dos::FileLength(h)).Word("close", dos::Close(h));
  Line()
      .Text("dos delete")
      .Word("first", dos::Delete("SVC.DAT"))
      .Word("again", dos::Delete("SVC.DAT"));
}

void FarBlocks() {
  FarPtr big = platform::FarAlloc(65536);
  FarPtr none = platform::FarAlloc(65537);
  int ok = 0;
  if (!FarIsNull(big)) {
    FarSet8(FarAdd(big, 0xFFFF), 0x5A);
    FarSet16(FarAdd(big, 0xFFFD), 0x1234);
    FarFill(big, 0xA5, 0xFFFD);
    FarFillWord(FarAdd(big, 1), 0x0102, 3);
    ok = FarGet8(FarAdd(big, 0xFFFF)) == 0x5A && FarGet16(FarAdd(big, 0xFFFD)) == 0x1234 &&
         FarGet8(big) == 0xA5 && FarGet16(FarAdd(big, 1)) == 0x0102 &&
         FarGet8(FarAdd(big, 7)) == 0xA5;
  }
  Line()
      .Text("far")
      .Word("largest", !FarIsNull(big))
      .Word("fits", ok)
      .Word("beyond", !FarIsNull(none))
      .Word("empty", !FarIsNull(platform::FarAlloc(0)));
  FarPtr second = platform::FarAlloc(64006);
  if (!FarIsNull(second) && !FarIsNull(big)) {
    FarCopy(second, big, 64006);
    Line().Text("far copy").Text(" hash ").Hex(Hash(HashStart, second, 64006));
  }
  platform::FarFree(second);
  platform::FarFree(big);
}

void LoadReadOnly() {
  for (int f = 0; f < FixtureCount; ++f) {
    int16_t slot = Files().Open(Name(Fixtures[f]), ReadOnlyBinary);
    if (slot < 0) {
      Line().Text("load ").Text(Fixtures[f]).Text(" missing");
      continue;
    }
    const FileSlot& s = Files().slots[slot];
    uint32_t disk = 0, odd = 0, even = 0;
    int32_t diskLength = DiskHash(Fixtures[f], disk);
    int32_t length = Files().Length(slot);
    int32_t oddBytes = ReadAll(slot, 333, odd);
    Files().Seek(slot, 0, 0);
    int32_t evenBytes = ReadAll(slot, 512, even);
    Line()
        .Text("load ")
        .Text(Fixtures[f])
        .Word("slot", slot)
        .Word("xms", s.inXms)
        .Word("length", length)
        .Word("disk", diskLength)
        .Word("odd", oddBytes)
        .Word("even", evenBytes)
        .Word("same", odd == disk && even == disk);
    uint8_t two[2] = {0, 0};
    Line()
        .Text("load seek")
        .Word("last", Files().Seek(slot, 0, 2))
        .Word("read", Files().Read(slot, FarFromNear(two, 2), 2))
        .Word("mid", Files().Seek(slot, 145, 0))
        .Word("read", Files().Read(slot, FarFromNear(two, 2), 1))
        .Word("byte", two[0])
        .Word("before", Files().Seek(slot, -1, 0))
        .Word("here", Files().Seek(slot, 0, 1))
        .Word("back", Files().Seek(slot, -200, 1))
        .Word("here", Files().Seek(slot, 0, 1));
    Line().Text("load close").Word("result", Files().Close(slot));
  }
}

void Scratch() {
  int16_t slot = Files().Open(Name("SCRATCH1.TMP"), ScratchMode);
  const FileSlot& s = Files().slots[slot];
  Line().Text("scratch open").Word("slot", slot).Word("xms", s.inXms);
  int32_t a = WritePattern(slot, 0, 1500, 500);
  int32_t b = WritePattern(slot, 1500, 3, 3);
  Line()
      .Text("scratch write")
      .Word("first", a)
      .Word("odd", b)
      .Word("length", Files().Length(slot))
      .Word("xms", s.inXms);
  Line().Text("scratch close").Word("result", Files().Close(slot));
  int16_t again = Files().Open(Name("scratch1.TMP"), ReadOnlyBinary);
  uint32_t hash = 0;
  int32_t n = ReadAll(again, 250, hash);
  uint8_t expected[512];
  uint32_t want = HashStart;
  for (uint32_t i = 0; i < 1503; i += 500) {
    uint16_t k = static_cast<uint16_t>(1503 - i < 500 ? 1503 - i : 500);
    FillPattern(FarFromNear(expected, sizeof expected), i, k);
    want = Hash(want, FarFromNear(expected, sizeof expected), k);
  }
  Line().Text("scratch again").Word("slot", again).Word("read", n).Word("same", hash == want);
  // Overwrite inside: bytes 10 to 14, the length stays.
  Files().Seek(again, 10, 0);
  uint8_t five[5] = {1, 2, 3, 4, 5};
  Line()
      .Text("scratch inside")
      .Word("write", Files().Write(again, FarFromNear(five, 5), 5))
      .Word("position", Files().Seek(again, 0, 1))
      .Word("length", Files().Length(again));
}

void Spill() {
  int16_t slot = Files().Open(Name("SPILL.TMP"), ScratchMode);
  const FileSlot& s = Files().slots[slot];
  int32_t first = WritePattern(slot, 0, 700, 350);
  int wasXms = s.inXms;
  UseUpExtendedMemory();
  // Beyond 4 KB: a driver that hands out memory in pages of 4 KB (DOSBox's does) grows
  // a block within its first page even when no memory is left.
  int32_t more = WritePattern(slot, 700, 4001, 500);
  Line()
      .Text("spill")
      .Word("slot", slot)
      .Word("before", wasXms)
      .Word("first", first)
      .Word("more", more)
      .Word("xms", s.inXms)
      .Word("disk", s.dosHandle != -1)
      .Word("length", Files().Length(slot));
  GiveBackExtendedMemory();
  uint32_t hash = 0;
  uint32_t want = HashStart;
  uint8_t expected[1];
  for (uint32_t i = 0; i < 4701; ++i) {
    expected[0] = Pattern(i);
    want = Hash(want, FarFromNear(expected, 1), 1);
  }
  Files().Seek(slot, 0, 0);
  int32_t n = ReadAll(slot, 400, hash);
  Line().Text("spill read").Word("bytes", n).Word("same", hash == want);
}

void Teardown() {
  Files().~FileTable();
  new (platform::inPlace, &Files()) FileTable();
  Files().DetectXms();
  uint32_t hash = 0;
  Line()
      .Text("teardown")
      .Word("scratch1", DiskHash("SCRATCH1.TMP", hash))
      .Word("spill", DiskHash("SPILL.TMP", hash));
  int16_t slot = Files().Open(Name("SCRATCH1.TMP"), ScratchMode);
  Line().Text("teardown reopen").Word("slot", slot).Word("length", Files().Length(slot));
}

void FrameHashes(const char* name) {
  int16_t slot = Files().Open(Name(name), ReadOnlyBinary);
  uint8_t header[512];
  int16_t got = slot < 0 ? -1 : Files().Read(slot, FarFromNear(header, sizeof header), 512);
  if (got < static_cast<int16_t>(FlicHeaderSize)) {
    Line().Text("frames ").Text(name).Text(" unreadable");
    if (slot >= 0) Files().Close(slot);
    return;
  }
  FlicHeader h = ParseFlicHeader(header);
  FlicAnimation* a = FlicAnimation::Create(h.width, h.height, h.frames, HeaderSpeedMs(h));
  if (a == nullptr) {
    Line().Text("frames ").Text(name).Text(" no animation");
    Files().Close(slot);
    return;
  }
  a->paletteMode = h.magic == FlcMagic ? 1 : 2;
  a->fileSlot = slot;
  Line()
      .Text("frames ")
      .Text(name)
      .Word("width", h.width)
      .Word("height", h.height)
      .Word("frames", h.frames)
      .Word("speed", a->speed)
      .Word("xms", Files().slots[slot].inXms);
  uint16_t n = 0;
  const uint16_t bytes = static_cast<uint16_t>(a->PictureBytes());
  while (a->NextFrame() == 1) {
    ++n;
    FarPtr palette = FarFromNear(a->palette, PaletteBytes);
    Line()
        .Text("frame")
        .Word("n", n)
        .Text(" picture ")
        .Hex(Hash(HashStart, a->frameBuffer, bytes))
        .Text(" palette ")
        .Hex(Hash(HashStart, palette, PaletteBytes))
        .Word("ready", a->pictureReady)
        .Word("changed", a->paletteChanged);
    a->paletteChanged = 0;
  }
  Line().Text("frames end").Word("count", n).Word("busy", a->busy).Word("current", a->currentFrame);
  FlicAnimation::Destroy(a);
  Files().Close(slot);
}

// A 320 x 200 FLI written here through DOS: a full uncompressed picture (one frame of
// 64,006 bytes of data, in one write from a far block), then a byte-run frame.
void BigFrames() {
  constexpr uint16_t Pixels = 64000;
  FarPtr block = platform::FarAlloc(64006);
  if (FarIsNull(block)) {
    Line().Text("big no memory");
    return;
  }
  int16_t h = dos::Open("BIG.FLI", CreateWrite);
  dos::Truncate(h);
  uint8_t head[128 + 16];
  __builtin_memset(head, 0, sizeof head);
  const uint32_t frame1 = 16 + 6 + Pixels;
  const uint32_t frame2 = 16 + 6 + 200 * 4;
  auto put16 = [&head](int at, uint16_t v) {
    head[at] = static_cast<uint8_t>(v);
    head[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&put16](int at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v));
    put16(at + 2, static_cast<uint16_t>(v >> 16));
  };
  put32(0, 128 + frame1 + frame2);
  put16(4, FliMagic);
  put16(6, 2);
  put16(8, 320);
  put16(10, 200);
  put32(16, 5);
  put32(128, frame1);
  put16(132, 0xF1FA);
  put16(134, 1);
  int16_t w1 = dos::Write(h, FarFromNear(head, sizeof head), sizeof head);
  // Frame 1: one copy chunk with the whole picture: 64,006 bytes of frame data.
  FarSet16(block, static_cast<uint16_t>(6 + Pixels));
  FarSet16(FarAdd(block, 2), 0);
  FarSet16(FarAdd(block, 4), ChunkCopy);
  for (uint16_t i = 0; i < Pixels; ++i) {
    FarSet8(FarAdd(block, static_cast<uint16_t>(6 + i)), Pattern(i));
  }
  int16_t w2 = dos::Write(h, block, 6 + Pixels);
  // Frame 2: a byte run, each row one packet of two literal pixels.
  __builtin_memset(head, 0, 16);
  put32(0, frame2);
  put16(4, 0xF1FA);
  put16(6, 1);
  FarCopyFromNear(block, head, 16);
  FarSet16(FarAdd(block, 16), static_cast<uint16_t>(6 + 200 * 4));
  FarSet16(FarAdd(block, 18), 0);
  FarSet16(FarAdd(block, 20), ChunkByteRun);
  for (uint16_t r = 0; r < 200; ++r) {
    FarPtr row = FarAdd(block, static_cast<uint16_t>(22 + r * 4));
    FarSet8(row, 1);                // one packet
    FarSet8(FarAdd(row, 1), 0xFE);  // two literal pixels
    FarSet8(FarAdd(row, 2), static_cast<uint8_t>(r));
    FarSet8(FarAdd(row, 3), static_cast<uint8_t>(255 - r));
  }
  int16_t w3 = dos::Write(h, block, static_cast<uint16_t>(frame2));
  dos::Close(h);
  platform::FarFree(block);
  Line()
      .Text("big write")
      .Word("head", w1)
      .Word("frame1", static_cast<uint16_t>(w2))
      .Word("frame2", w3);
  FrameHashes("BIG.FLI");
}

// Every slot holds a DOS file at once: the program's handle count allows it.
void AllSlotsOpen() {
  int16_t slots[SlotCount];
  int16_t opened = 0;
  for (int16_t i = 0; i < SlotCount; ++i) {
    slots[i] = Files().Open(Name(Fixtures[2]), static_cast<int16_t>(ReadWriteBinary));
    if (slots[i] != -1) ++opened;
  }
  const int16_t beyond = Files().Open(Name(Fixtures[2]), static_cast<int16_t>(ReadWriteBinary));
  int16_t closed = 0;
  for (int16_t i = 0; i < SlotCount; ++i) {
    if (slots[i] != -1 && Files().Close(slots[i]) == 0) ++closed;
  }
  Line().Text("all slots").Word("open", opened).Word("beyond", beyond).Word("closed", closed);
}

[[noreturn]] void RaiseAtTheEnd() {
  // A file held in extended memory until the end, whose block the teardown frees (the
  // DOSBox test compares the free extended memory before and after the run); then a
  // scratch file on disk (extended memory used up first, when there is a driver).
  int16_t loaded = Files().Open(Name(Fixtures[0]), ReadOnlyBinary);
  UseUpExtendedMemory();
  int16_t last = Files().Open(Name("LAST.TMP"), ScratchMode);
  GiveBackExtendedMemory();
  int32_t wrote = WritePattern(last, 0, 100, 100);
  int16_t gone = Files().Open(Name(Fixtures[1]), ReadOnlyBinary);
  const FileSlot& s = Files().slots[last];
  const FileSlot& l = Files().slots[loaded];
  const FileSlot& g = Files().slots[gone];
  Line().Text("raise scratch").Word("xms", s.inXms).Word("wrote", wrote).Word("loaded", l.inXms);
  if (g.inXms == 1) {
    // The block of another loaded file freed behind the table's back: its next read
    // fails in the driver, and the table raises code 3.
    Files().XmsFree(g.xmsHandle);
    Line().Text("raise by move");
    dos::Close(results);
    uint8_t two[2];
    Files().Read(gone, FarFromNear(two, 2), 2);
  } else {
    Line().Text("raise direct");
    dos::Close(results);
    Registry().Raise(ExtendedMemoryError);
  }
  results = dos::Open("RESULTS.TXT", dos::ModeWriteOnly);
  dos::Seek(results, 0, 2);
  Line().Text("raise returned");
  EndProgram(0);
}

}  // namespace

void PlayerMain() {
  dos::Delete("RESULTS.TXT");
  results = dos::Open("RESULTS.TXT", CreateWrite);
  if (results == -1) return;
  Line().Text("xms").Word("present", Files().DetectXms());
  AllSlotsOpen();
  DosServices();
  FarBlocks();
  LoadReadOnly();
  Scratch();
  Spill();
  Teardown();
  for (int f = 0; f < FixtureCount; ++f) FrameHashes(Fixtures[f]);
  BigFrames();
  RaiseAtTheEnd();
}
