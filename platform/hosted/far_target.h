// Host far pointers: a native pointer to the start of a block, the block's size and a
// 16-bit offset into it. Every access is checked against the block and its 64 KB window;
// a stray one ends the program through FarFault with a message, so the host build and its
// tests catch what a real-mode build would only get wrong.
#ifndef PLATFORM_HOSTED_FAR_TARGET_H
#define PLATFORM_HOSTED_FAR_TARGET_H

#include <stddef.h>
#include <stdint.h>

struct FarPtr {
  uint8_t* base;  // start of the block (offset 0), null for FarNull()
  uint32_t size;  // bytes in the block, at most 65536; 0 whenever base is null
  uint16_t off;   // offset within the block
};

namespace platform {
// Reports a far access of n bytes outside its block and ends the program; never returns.
// It takes the pointer's fields one by one, so that no caller has to keep a FarPtr in
// memory for it.
[[noreturn]] __attribute__((cold)) void FarFault(const char* what, const uint8_t* base,
                                                 uint32_t size, uint16_t off, uint32_t n);
// Registers the block behind p in the host's table of pretend segments.
uint32_t HostFarToReal(FarPtr p);
}  // namespace platform

inline FarPtr FarNull() { return FarPtr{nullptr, 0, 0}; }
inline bool FarIsNull(FarPtr p) { return p.base == nullptr; }
inline FarPtr FarFromNear(void* p, uint16_t size) {
  return FarPtr{static_cast<uint8_t*>(p), p != nullptr ? size : 0u, 0};
}

// The checks are one comparison each, as the decoders make several for every packet. An
// access of n bytes (n is never 0 here) must end inside the block; a null pointer's
// block has no bytes, so it fails that test too.
inline uint8_t* FarCheck(const char* what, FarPtr p, uint32_t n) {
  if (uint32_t{p.off} + n > p.size) platform::FarFault(what, p.base, p.size, p.off, n);
  return p.base + p.off;
}

// The new offset may be the block's end, but no further, and it must fit 16 bits: a
// block of 65,536 bytes has a last offset of 0xFFFF. A null pointer stays null (it can
// only move by 0, its block having no bytes).
inline FarPtr FarAdd(FarPtr p, uint16_t n) {
  const uint32_t end = uint32_t{p.off} + n;
  if (end > p.size || end > 0xFFFFu) platform::FarFault("FarAdd", p.base, p.size, p.off, n);
  p.off = static_cast<uint16_t>(p.off + n);
  return p;
}

namespace platform {
// Every far access is checked here, so the core's loops gain by batches (see
// platform/far.h); a build with VGA_CAREFUL_DECODERS (CMake: -DFAST_DECODERS=OFF) has
// them take their careful ways alone, as in real mode, to test those on the host.
#ifdef VGA_CAREFUL_DECODERS
constexpr bool FarBatches = false;
#else
constexpr bool FarBatches = true;
#endif
}  // namespace platform

// A pointer to the window's first byte whose block is the window itself.
inline FarPtr FarWindow(FarPtr p, uint16_t at, uint16_t n) {
  const uint32_t start = uint32_t{p.off} + at;
  if (start + n > p.size) platform::FarFault("FarWindow", p.base, p.size, p.off, at + n);
  return FarPtr{p.base + start, n, 0};
}

// The same window when it lies in the block, tested rather than faulted on: the loop
// that tests it as its condition holds every access through it inside the block, and
// those accesses are checked against n alone.
inline bool FarTryWindow(FarPtr p, uint32_t at, uint32_t n, FarPtr& window) {
  if (uint64_t{p.off} + at + n > p.size) return false;
  window = FarPtr{p.base + p.off + at, n, 0};
  return true;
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
namespace platform {
// Blocks of up to ShortBlock bytes are moved and filled inline: most packets of an
// animation are a few pixels long, and for those a call of the library costs more than
// the move. Two overlapping moves of a power of two cover every length in a range.
constexpr uint32_t ShortBlock = 32;

inline uint64_t HostLoad64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}
inline void HostStore64(uint8_t* p, uint64_t v) { __builtin_memcpy(p, &v, 8); }
inline uint32_t HostLoad32(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
inline void HostStore32(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
inline uint16_t HostLoad16(const uint8_t* p) {
  uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}
inline void HostStore16(uint8_t* p, uint16_t v) { __builtin_memcpy(p, &v, 2); }

// n from 1 to ShortBlock; the blocks do not overlap. The shortest first: packets of one
// to three pixels are the most common in dense deltas. Each step is two moves of the
// same width, one from each end; a caller that knows its length's range gets its step
// alone.
inline void HostShortCopy(uint8_t* d, const uint8_t* s, uint32_t n) {
  if (n < 2) {
    d[0] = s[0];
  } else if (n < 4) {
    const uint16_t a = HostLoad16(s), b = HostLoad16(s + n - 2);
    HostStore16(d, a);
    HostStore16(d + n - 2, b);
  } else if (n < 8) {
    const uint32_t a = HostLoad32(s), b = HostLoad32(s + n - 4);
    HostStore32(d, a);
    HostStore32(d + n - 4, b);
  } else if (n < 16) {
    const uint64_t a = HostLoad64(s), b = HostLoad64(s + n - 8);
    HostStore64(d, a);
    HostStore64(d + n - 8, b);
  } else {
    const uint64_t a = HostLoad64(s), b = HostLoad64(s + 8);
    const uint64_t c = HostLoad64(s + n - 16), e = HostLoad64(s + n - 8);
    HostStore64(d, a);
    HostStore64(d + 8, b);
    HostStore64(d + n - 16, c);
    HostStore64(d + n - 8, e);
  }
}

// n from 1 to ShortBlock bytes of pattern, the repetition of one byte or of one pair of
// bytes (as they lie in memory); the pair's stores start at even distances from d.
inline void HostShortFill(uint8_t* d, uint64_t pattern, uint32_t n) {
  if (n < 2) {
    d[0] = static_cast<uint8_t>(pattern);
  } else if (n < 4) {
    HostStore16(d, static_cast<uint16_t>(pattern));
    HostStore16(d + n - 2, static_cast<uint16_t>(pattern));
  } else if (n < 8) {
    HostStore32(d, static_cast<uint32_t>(pattern));
    HostStore32(d + n - 4, static_cast<uint32_t>(pattern));
  } else if (n < 16) {
    HostStore64(d, pattern);
    HostStore64(d + n - 8, pattern);
  } else {
    HostStore64(d, pattern);
    HostStore64(d + 8, pattern);
    HostStore64(d + n - 16, pattern);
    HostStore64(d + n - 8, pattern);
  }
}
}  // namespace platform

inline void FarCopy(FarPtr dst, FarPtr src, uint16_t n) {
  if (n == 0) return;
  uint8_t* d = FarCheck("FarCopy to", dst, n);
  const uint8_t* s = FarCheck("FarCopy from", src, n);
  if (n <= platform::ShortBlock) {
    platform::HostShortCopy(d, s, n);
  } else {
    __builtin_memcpy(d, s, n);
  }
}
inline void FarFill(FarPtr dst, uint8_t v, uint16_t n) {
  if (n == 0) return;
  uint8_t* d = FarCheck("FarFill", dst, n);
  if (n <= platform::ShortBlock) {
    platform::HostShortFill(d, v * 0x0101010101010101u, n);
  } else {
    __builtin_memset(d, v, n);
  }
}
inline void FarFillWord(FarPtr dst, uint16_t w, uint16_t count) {
  if (count == 0) return;
  uint8_t* d = FarCheck("FarFillWord", dst, uint32_t{count} * 2);
  // The word's low byte first in memory whatever the host's order. Short runs as a short
  // fill of the pair's pattern: their length is even, so each of its moves starts at an
  // even distance from d and holds whole pairs; longer ones one 16-bit store a word.
  const uint8_t bytes[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
  uint16_t stored;
  __builtin_memcpy(&stored, bytes, 2);
  if (count <= platform::ShortBlock / 2) {
    platform::HostShortFill(d, stored * 0x0001000100010001u, uint32_t{count} * 2);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) __builtin_memcpy(d + 2 * i, &stored, 2);
}
inline uint32_t FarToReal(FarPtr p) { return platform::HostFarToReal(p); }

#endif
