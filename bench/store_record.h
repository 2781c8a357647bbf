// What decode_stores writes and decode_bench reads: the stores the decoders made into
// the picture and the palette, frame by frame, as fixed-size records in the machine's
// own byte order (both programs run on the same machine, one started by the other).
#ifndef BENCH_STORE_RECORD_H
#define BENCH_STORE_RECORD_H

#include <cstdint>

namespace bench {

struct StoreRecord {
  enum Kind : uint8_t {
    Set,       // length 1 or 2 bytes of value
    Copy,      // length bytes from offset from of the frame's data
    Fill,      // length bytes of value
    FillWord,  // length / 2 words of value, its low byte first
    EndFrame,  // the end of a frame: from is its offset in the file, length its bytes
               // there (its header and data, and any prefix chunks before it), to the
               // offset of its data in those bytes
  };
  enum Target : uint8_t { Picture, Palette, File };

  Kind kind;
  Target target;
  uint16_t value;
  uint32_t to;  // offset in the picture or the palette
  uint32_t from;
  uint32_t length;  // bytes
};
static_assert(sizeof(StoreRecord) == 16, "records are written as they are in memory");

}  // namespace bench

#endif
