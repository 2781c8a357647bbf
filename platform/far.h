// Far memory: the one way the core reaches memory outside its own small objects.
//
// Every buffer that is not a plain member or local of a core object lives in one
// block of at most 64 KB, addressed through a FarPtr with a 16-bit offset. The DOS
// build makes a FarPtr a real segment:offset pair and never normalises it; the host
// build keeps the block's bounds beside the pointer and stops the program (FarFault)
// on any access that leaves the block or its 64 KB window, which a real 386 would
// fault on and DOSBox silently wraps.
//
// The core never dereferences a FarPtr itself: it goes through the calls below.
#ifndef PLATFORM_FAR_H
#define PLATFORM_FAR_H

#include <stddef.h>
#include <stdint.h>

namespace platform {

// The largest block one far pointer addresses from offset 0.
constexpr uint32_t FarBlockLimit = 65536;

}  // namespace platform

// The target's FarPtr type and the inline access calls:
//   FarPtr   FarNull();                           a pointer to nothing
//   bool     FarIsNull(FarPtr p);
//   FarPtr   FarFromNear(void* p, uint16_t size); a far view of a near object of size bytes
//   FarPtr   FarAdd(FarPtr p, uint16_t n);        n bytes further on in the same block
//   FarPtr   FarWindow(FarPtr p, uint16_t at, uint16_t n);
//                                  the n bytes from at bytes after p on, which must lie
//                                  in p's block: a pointer for accessing them (not for
//                                  FarFree or FarToReal). The host checks the window
//                                  against the block once, and each access through the
//                                  window against n alone, a test that the compiler
//                                  drops where it can prove the access inside; loops
//                                  that have tested their bounds once per step use it
//   bool     FarTryWindow(FarPtr p, uint32_t at, uint32_t n, FarPtr& window);
//                                  the same window, tested instead of required: where the
//                                  n bytes from at on lie in p's block, sets window as
//                                  FarWindow would and answers true; otherwise leaves it
//                                  and answers false. A loop that tests it as its condition
//                                  holds its accesses through the window inside the block
//                                  however its data runs. Where a block's size is not
//                                  known (DOS) it always answers false: no window is
//                                  offered, and its callers take their other way
//   uint8_t  FarGet8(FarPtr p);   void FarSet8(FarPtr p, uint8_t v);
//   uint16_t FarGet16(FarPtr p);  void FarSet16(FarPtr p, uint16_t v);   little-endian
//   void     FarCopy(FarPtr dst, FarPtr src, uint16_t n);   blocks must not overlap
//   void     FarFill(FarPtr dst, uint8_t v, uint16_t n);
//   void     FarFillWord(FarPtr dst, uint16_t w, uint16_t count);  count words w in a row
//   constexpr bool platform::FarBatches   whether loops that can test their bounds once
//                                  for a batch of steps do so, through FarWindow. Where
//                                  every access is checked (the host) a batch saves those
//                                  checks; where none is (DOS) it costs more to set up
//                                  than the steps it saves. Either way the loops must
//                                  come out the same (flic/decoder_ways.h)
//   uint32_t FarToReal(FarPtr p);  the pointer as a real-mode segment:offset dword
//                                  (segment in the high word), as the XMS driver takes it
#include "far_target.h"

namespace platform {

// Far heap (DOS: INT 21h AH=48h/49h). FarAlloc gives a block of size bytes at offset 0,
// or FarNull() when memory is short or size is 0 or above FarBlockLimit. FarFree
// releases a block that FarAlloc gave; FarFree(FarNull()) does nothing.
FarPtr FarAlloc(uint32_t size);
void FarFree(FarPtr p);

// Small objects of the core that must be reachable through near pointers (the
// animation object). Null when memory is short; NearFree(nullptr) does nothing.
void* NearAlloc(size_t size);
void NearFree(void* p);

// Construction in place without the C++ library's <new> (the DOS build has none):
//   T* t = new (platform::inPlace, storage) T(args);
struct InPlaceTag {};
constexpr InPlaceTag inPlace{};

}  // namespace platform

inline void* operator new(size_t, platform::InPlaceTag, void* where) noexcept { return where; }
inline void operator delete(void*, platform::InPlaceTag, void*) noexcept {}

// Copying between a far block and near memory, for the core's own records.
inline void FarCopyToNear(void* dst, FarPtr src, uint16_t n) {
  FarCopy(FarFromNear(dst, n), src, n);
}
inline void FarCopyFromNear(FarPtr dst, const void* src, uint16_t n) {
  FarCopy(dst, FarFromNear(const_cast<void*>(src), n), n);
}

#endif
