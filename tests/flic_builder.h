// Builds FLI/FLC files and chunk payloads byte by byte for the tests, and the fixture
// that reads such a file from disk.
//
// Everything is written as given: the builder fills in sizes and counts only where the
// caller leaves them out, so malformed files are as easy to make as well-formed ones.
#ifndef TESTS_FLIC_BUILDER_H
#define TESTS_FLIC_BUILDER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "tests/test_support.h"

// A little-endian byte string.
class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<uint8_t> bytes) : data_(bytes) {}

  Bytes& U8(uint8_t v) {
    data_.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  Bytes& U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
  }
  Bytes& Fill(size_t count, uint8_t v) {
    data_.insert(data_.end(), count, v);
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& Append(const Bytes& bytes) { return Append(bytes.data()); }

  const std::vector<uint8_t>& data() const { return data_; }
  std::vector<uint8_t>& data() { return data_; }
  size_t size() const { return data_.size(); }

 private:
  std::vector<uint8_t> data_;
};

// One chunk: its type, its payload and, when given, a size field other than 6 + payload.
struct Chunk {
  uint16_t type;
  Bytes payload;
  std::optional<uint32_t> size;

  Bytes Encode() const {
    return Bytes()
        .U32(size ? *size : static_cast<uint32_t>(6 + payload.size()))
        .U16(type)
        .Append(payload);
  }
};

constexpr uint16_t TestFrameType = 0xF1FA;

class FlicBuilder {
 public:
  // The 128-byte header: magic, frames, width, height, depth 8, speed; the rest 0. The
  // size field is filled in by bytes().
  FlicBuilder(uint16_t magic, uint16_t width, uint16_t height, uint16_t frames, uint32_t speed) {
    file_.U32(0).U16(magic).U16(frames).U16(width).U16(height).U16(8).U16(0).U32(speed);
    file_.Fill(128 - file_.size(), 0);
  }

  // A frame of the chunks; size and chunk count are filled in unless given.
  FlicBuilder& Frame(const std::vector<Chunk>& chunks, uint16_t type = TestFrameType,
                     std::optional<uint32_t> size = std::nullopt,
                     std::optional<uint16_t> count = std::nullopt) {
    Bytes data;
    for (const Chunk& c : chunks) data.Append(c.Encode());
    return FrameRaw(size ? *size : static_cast<uint32_t>(16 + data.size()), type,
                    count ? *count : static_cast<uint16_t>(chunks.size()), data);
  }

  // A frame header with exactly these fields, followed by data (whatever its length).
  FlicBuilder& FrameRaw(uint32_t size, uint16_t type, uint16_t chunks, const Bytes& data) {
    file_.U32(size).U16(type).U16(chunks).Fill(8, 0).Append(data);
    return *this;
  }

  // A prefix chunk whose size field is size, followed by body (by default size - 16
  // bytes of 0xF1, so a reader that does not skip it would find garbage).
  FlicBuilder& Prefix(uint32_t size, std::optional<Bytes> body = std::nullopt) {
    Bytes filler;
    if (body) {
      filler = *body;
    } else if (size > 16) {
      filler.Fill(size - 16, 0xF1);
    }
    return FrameRaw(size, 0xF100, 0, filler);
  }

  FlicBuilder& Raw(const Bytes& bytes) {
    file_.Append(bytes);
    return *this;
  }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out = file_.data();
    const uint32_t n = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(n >> (8 * i));
    return out;
  }

  void WriteTo(const std::string& path) const { WriteBytes(path, bytes()); }

 private:
  Bytes file_;
};

// n bytes that differ from their neighbours, so that shifted or swapped bytes show.
inline Bytes Ramp(size_t n, uint8_t step = 7) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.U8(static_cast<uint8_t>(i * step + 1));
  return b;
}

// Payloads of the decoded chunk types.

// One palette packet per entry of entries: (skip, count, colours).
struct PalettePacket {
  uint8_t skip;
  uint8_t count;
  Bytes colours;
};
inline Bytes PalettePayload(const std::vector<PalettePacket>& packets) {
  Bytes b;
  b.U16(static_cast<uint16_t>(packets.size()));
  for (const PalettePacket& p : packets) b.U8(p.skip).U8(p.count).Append(p.colours);
  return b;
}

// A palette chunk that sets entry 0 to (v, v, v): a marker of which frame was decoded.
inline Chunk MarkerChunk(uint8_t v) {
  return Chunk{11, PalettePayload({{0, 1, Bytes{v, v, v}}}), std::nullopt};
}

// --- A file on disk -----------------------------------------------------------------

// A FLIC file written to a temporary folder, opened in the program's file table, with a
// FlicAnimation reading it.
class FlicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureProgramStarted(); }

  void TearDown() override { Close(); }

  // Releases the animation and closes its file, so that a test can open another.
  void Close() {
    FlicAnimation::Destroy(animation_);
    animation_ = nullptr;
    if (slot_ >= 0) Files().Close(slot_);
    slot_ = -1;
  }

  // Writes the file, opens it read-only and creates the animation on it (the header's
  // own frames, width and height are not consulted: the arguments are used).
  FlicAnimation& Open(const FlicBuilder& file, uint16_t width, uint16_t height,
                      uint16_t frameCount) {
    const std::string path = dir_.File("anim.flc");
    file.WriteTo(path);
    slot_ = Files().Open(FarName(path), ReadOnlyBinary);
    EXPECT_GE(slot_, 0);
    animation_ = FlicAnimation::Create(width, height, frameCount, 0);
    EXPECT_NE(animation_, nullptr);
    animation_->fileSlot = slot_;
    animation_->paletteMode = 2;
    return *animation_;
  }

  // The file position of the animation's slot.
  int32_t Position() { return Files().Seek(slot_, 0, 1); }

  // Entry 0 of the palette: the marker of the last decoded frame (see MarkerChunk).
  uint8_t Marker() const { return animation_->palette[0]; }

  std::vector<uint8_t> Picture() const {
    std::vector<uint8_t> out(animation_->PictureBytes());
    FarCopyToNear(out.data(), animation_->frameBuffer, static_cast<uint16_t>(out.size()));
    return out;
  }

  TempDir dir_;
  int16_t slot_ = -1;
  FlicAnimation* animation_ = nullptr;
};

// A builder for a 4 x 2 FLC file with room for frames.
inline FlicBuilder SmallFile(uint16_t frames = 1) { return FlicBuilder(0xAF12, 4, 2, frames, 70); }

#endif
