// decode_stores: the stores the player's decoders make while they decode a file.
//
//   decode_stores FILE      (records on standard output; see store_record.h)
//
// Built from the core and the host platform with the store log's far access layer
// (store_log/far_target.h): the file is decoded as the player decodes it, from extended
// memory, and every store that lands in the frame buffer or the palette is written out,
// followed by a frame's end. decode_bench replays them to find what the stores alone cost.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "lib/animation_file/animation_file.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "store_record.h"

namespace {

using bench::StoreRecord;

FlicAnimation* watched = nullptr;
std::vector<StoreRecord> records;
uint32_t dataLength = 0;  // of the frame being decoded, as its stores see it

bool Inside(const uint8_t* p, uint32_t bytes, const uint8_t* block, uint32_t size) {
  return block != nullptr && p >= block && p + bytes <= block + size;
}

}  // namespace

namespace store_log {

void Note(Kind kind, const uint8_t* to, const uint8_t* from, uint32_t bytes, uint16_t value) {
  if (watched == nullptr) return;
  const FlicAnimation& a = *watched;
  dataLength = a.frameDataLength;
  StoreRecord r{};
  if (Inside(to, bytes, a.frameBuffer.base, a.frameBuffer.size)) {
    r.target = StoreRecord::Picture;
    r.to = static_cast<uint32_t>(to - a.frameBuffer.base);
  } else if (Inside(to, bytes, a.palette, PaletteBytes)) {
    r.target = StoreRecord::Palette;
    r.to = static_cast<uint32_t>(to - a.palette);
  } else {
    return;  // the file table's, or a chunk header's
  }
  switch (kind) {
    case Set:
      r.kind = StoreRecord::Set;
      break;
    case Copy:
      if (!Inside(from, bytes, a.frameData.base, a.frameData.size)) {
        std::fprintf(stderr, "decode_stores: a copy into the picture not from the frame's data\n");
        std::fflush(nullptr);
        EndProgram(1);
      }
      r.kind = StoreRecord::Copy;
      r.from = static_cast<uint32_t>(from - a.frameData.base);
      break;
    case Fill:
      r.kind = StoreRecord::Fill;
      break;
    case FillWord:
      r.kind = StoreRecord::FillWord;
      break;
  }
  r.value = value;
  r.length = bytes;
  records.push_back(r);
}

}  // namespace store_log

int main(int argc, char** argv) {
  StartProgram();
  Files().DetectXms();
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_stores FILE\n");
    std::fflush(nullptr);
    EndProgram(2);
  }
  AnimationFile file;
  if (lib::Error e = file.Open(argv[1])) {
    std::fprintf(stderr, "decode_stores: %s: %s\n", argv[1], e.message.c_str());
    std::fflush(nullptr);
    EndProgram(1);
  }
  FlicAnimation& a = file.Animation();
  watched = &a;
  int32_t at = Files().slots[file.Slot()].position;
  for (;;) {
    if (a.currentFrame == 0) at = FlicHeaderSize;  // the first call seeks there
    if (a.NextFrame() != 1) break;
    const int32_t now = Files().slots[file.Slot()].position;
    StoreRecord end{};
    end.kind = StoreRecord::EndFrame;
    end.target = StoreRecord::File;
    end.from = static_cast<uint32_t>(at);
    end.length = static_cast<uint32_t>(now - at);
    end.to = end.length - dataLength;
    dataLength = 0;
    records.push_back(end);
    at = now;
    if (records.size() >= 1u << 16) {
      std::fwrite(records.data(), sizeof(StoreRecord), records.size(), stdout);
      records.clear();
    }
  }
  watched = nullptr;
  std::fwrite(records.data(), sizeof(StoreRecord), records.size(), stdout);
  std::fflush(nullptr);
  EndProgram(std::ferror(stdout) ? 1 : 0);
}
