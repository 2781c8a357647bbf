// Host far pointers: a native pointer to the start of a block, the block's size and a
// 16-bit offset into it. Every access is checked against the block and its 64 KB window;
// a stray one ends the program through FarFault with a message, so the host build and its
// tests catch what a real-mode build would only get wrong.
#ifndef PLATFORM_HOST_FAR_TARGET_H
#define PLATFORM_HOST_FAR_TARGET_H

#include <stddef.h>
#include <stdint.h>

struct FarPtr {
  uint8_t* base;  // start of the block (offset 0), null for FarNull()
  uint32_t size;  // bytes in the block, at most 65536
  uint16_t off;   // offset within the block
};

namespace platform {
// Reports a far access outside its block and ends the program; never returns.
[[noreturn]] void FarFault(const char* what, const FarPtr& p, uint32_t n);
// Registers the block behind p in the host's table of pretend segments.
uint32_t HostFarToReal(FarPtr p);
}  // namespace platform

inline FarPtr FarNull() { return FarPtr{nullptr, 0, 0}; }
inline bool FarIsNull(FarPtr p) { return p.base == nullptr; }
inline FarPtr FarFromNear(void* p, uint16_t size) {
  return FarPtr{static_cast<uint8_t*>(p), size, 0};
}

inline uint8_t* FarCheck(const char* what, FarPtr p, uint32_t n) {
  if (p.base == nullptr || uint32_t{p.off} + n > p.size) platform::FarFault(what, p, n);
  return p.base + p.off;
}

inline FarPtr FarAdd(FarPtr p, uint16_t n) {
  if (p.base == nullptr || uint32_t{p.off} + n > p.size || uint32_t{p.off} + n > 0xFFFFu)
    platform::FarFault("FarAdd", p, n);
  p.off = static_cast<uint16_t>(p.off + n);
  return p;
}

inline uint8_t FarGet8(FarPtr p) { return *FarCheck("FarGet8", p, 1); }
inline void FarSet8(FarPtr p, uint8_t v) { *FarCheck("FarSet8", p, 1) = v; }
inline uint16_t FarGet16(FarPtr p) {
  const uint8_t* q = FarCheck("FarGet16", p, 2);
  return static_cast<uint16_t>(q[0] | (q[1] << 8));
}
inline void FarSet16(FarPtr p, uint16_t v) {
  uint8_t* q = FarCheck("FarSet16", p, 2);
  q[0] = static_cast<uint8_t>(v);
  q[1] = static_cast<uint8_t>(v >> 8);
}
inline void FarCopy(FarPtr dst, FarPtr src, uint16_t n) {
  if (n == 0) return;
  uint8_t* d = FarCheck("FarCopy to", dst, n);
  const uint8_t* s = FarCheck("FarCopy from", src, n);
  __builtin_memcpy(d, s, n);
}
inline void FarFill(FarPtr dst, uint8_t v, uint16_t n) {
  if (n == 0) return;
  __builtin_memset(FarCheck("FarFill", dst, n), v, n);
}
inline void FarFillWord(FarPtr dst, uint16_t w, uint16_t count) {
  if (count == 0) return;
  uint8_t* d = FarCheck("FarFillWord", dst, uint32_t{count} * 2);
  for (uint16_t i = 0; i < count; ++i) {
    d[2 * i] = static_cast<uint8_t>(w);
    d[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
}
inline uint32_t FarToReal(FarPtr p) { return platform::HostFarToReal(p); }

#endif
