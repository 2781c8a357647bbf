// Real-mode far pointers: a segment:offset pair, never normalised. Every access loads
// the segment into FS (single values) or DS/ES (block moves) inside one asm statement;
// ES is back to the data segment before each statement ends, as the compiler expects.
//
// The offset arithmetic stays 16-bit: FarAdd moves the offset only, and each access
// goes through a zero-extended 16-bit offset, so nothing here leaves the 64 KB window
// of its segment (which a real 386 would fault on).
#ifndef PLATFORM_DOS_FAR_TARGET_H
#define PLATFORM_DOS_FAR_TARGET_H

#include <stddef.h>
#include <stdint.h>

struct FarPtr {
  uint16_t off;
  uint16_t seg;
};

namespace platform {
// The program's data segment: DS, which SS and ES equal outside the far calls.
inline uint16_t DataSegment() {
  uint16_t ds;
  asm("movw %%ds, %0" : "=rm"(ds));
  return ds;
}
}  // namespace platform

inline FarPtr FarNull() { return FarPtr{0, 0}; }
inline bool FarIsNull(FarPtr p) { return (p.seg | p.off) == 0; }
inline FarPtr FarFromNear(void* p, uint16_t) {
  return FarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)), platform::DataSegment()};
}
inline FarPtr FarAdd(FarPtr p, uint16_t n) {
  p.off = static_cast<uint16_t>(p.off + n);
  return p;
}

namespace platform {
constexpr bool FarBatches = false;  // no access is checked: see platform/far.h
}  // namespace platform

inline FarPtr FarWindow(FarPtr p, uint16_t at, uint16_t) { return FarAdd(p, at); }
// A real-mode far pointer carries no block size to test a window against: none is given,
// and the loops that ask for one take their packet-by-packet way.
inline bool FarTryWindow(FarPtr, uint32_t, uint32_t, FarPtr&) { return false; }

inline uint8_t FarGet8(FarPtr p) {
  uint8_t v;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(v)
               : "r"(p.seg), "r"(uint32_t{p.off})
               : "memory");
  return v;
}
inline void FarSet8(FarPtr p, uint8_t v) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(p.seg), "r"(uint32_t{p.off}), "q"(v)
               : "memory");
}
// Little-endian, as the processor stores words.
inline uint16_t FarGet16(FarPtr p) {
  uint16_t v;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(v)
               : "r"(p.seg), "r"(uint32_t{p.off})
               : "memory");
  return v;
}
inline void FarSet16(FarPtr p, uint16_t v) {
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
               :
               : "r"(p.seg), "r"(uint32_t{p.off}), "r"(v)
               : "memory");
}

// Block moves: DS:SI to ES:DI, dwords first, then the odd bytes.
inline void FarCopy(FarPtr dst, FarPtr src, uint16_t n) {
  uint32_t si = src.off, di = dst.off, count = n;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "movw %w4, %%ds\n\t"
      "movl %%ecx, %%edx\n\t"
      "shrl $2, %%ecx\n\t"
      "rep movsl\n\t"
      "movl %%edx, %%ecx\n\t"
      "andl $3, %%ecx\n\t"
      "rep movsb\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(si), "+D"(di), "+c"(count)
      : "a"(dst.seg), "b"(src.seg)
      : "edx", "cc", "memory");
}
inline void FarFill(FarPtr dst, uint8_t v, uint16_t n) {
  uint32_t di = dst.off, count = n;
  uint32_t pattern = v * 0x01010101u;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "movl %%ecx, %%edx\n\t"
      "shrl $2, %%ecx\n\t"
      "rep stosl\n\t"
      "movl %%edx, %%ecx\n\t"
      "andl $3, %%ecx\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(di), "+c"(count)
      : "a"(pattern), "b"(dst.seg)
      : "edx", "cc", "memory");
}
inline void FarFillWord(FarPtr dst, uint16_t w, uint16_t count) {
  uint32_t di = dst.off, words = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep stosw\n\t"
      "popw %%es"
      : "+D"(di), "+c"(words)
      : "a"(w), "b"(dst.seg)
      : "cc", "memory");
}

inline uint32_t FarToReal(FarPtr p) { return (uint32_t{p.seg} << 16) | p.off; }

#endif
