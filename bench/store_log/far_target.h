// The host's far access layer, with every store into a far block reported to
// store_log::Note as it happens. The decode benchmark's store log builds the core and the
// host platform with this header in place of platform/hosted/far_target.h (it comes first
// on that build's include path), so the log shows the stores the real decoders make, in
// their order, and what they are made of. The host's checks stay as they are.
//
// The host's calls are taken in under other names and wrapped by calls of the usual
// names; every object of the store log's build sees this one header, so each name has one
// definition in it.
#ifndef BENCH_STORE_LOG_FAR_TARGET_H
#define BENCH_STORE_LOG_FAR_TARGET_H

#include <stdint.h>

#define FarSet8 HostFarSet8
#define FarSet16 HostFarSet16
#define FarCopy HostFarCopy
#define FarFill HostFarFill
#define FarFillWord HostFarFillWord
#include "platform/hosted/far_target.h"
#undef FarSet8
#undef FarSet16
#undef FarCopy
#undef FarFill
#undef FarFillWord

namespace store_log {
enum Kind : uint8_t { Set, Copy, Fill, FillWord };
// A store of bytes bytes at to; for Copy from from, for the fills of value (a byte, or
// the word whose low byte lands first).
void Note(Kind kind, const uint8_t* to, const uint8_t* from, uint32_t bytes, uint16_t value);
}  // namespace store_log

inline void FarSet8(FarPtr p, uint8_t v) {
  HostFarSet8(p, v);
  store_log::Note(store_log::Set, p.base + p.off, nullptr, 1, v);
}
inline void FarSet16(FarPtr p, uint16_t v) {
  HostFarSet16(p, v);
  store_log::Note(store_log::Set, p.base + p.off, nullptr, 2, v);
}
inline void FarCopy(FarPtr dst, FarPtr src, uint16_t n) {
  HostFarCopy(dst, src, n);
  if (n != 0) store_log::Note(store_log::Copy, dst.base + dst.off, src.base + src.off, n, 0);
}
inline void FarFill(FarPtr dst, uint8_t v, uint16_t n) {
  HostFarFill(dst, v, n);
  if (n != 0) store_log::Note(store_log::Fill, dst.base + dst.off, nullptr, n, v);
}
inline void FarFillWord(FarPtr dst, uint16_t w, uint16_t count) {
  HostFarFillWord(dst, w, count);
  if (count != 0) {
    store_log::Note(store_log::FillWord, dst.base + dst.off, nullptr, uint32_t{count} * 2, w);
  }
}

#endif
