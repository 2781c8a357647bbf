// What the compiler expects of a C++ runtime, for a freestanding real-mode program: the
// four memory calls it may emit, and the few symbols that C++ objects refer to.
#include <stddef.h>
#include <stdint.h>

#include "platform/dos.h"
#include "platform/far.h"

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
  void* d = dst;
  asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  if (dst <= src) return memcpy(dst, src, n);
  // Backwards, from the last byte, when the destination lies above the source.
  void* d = static_cast<uint8_t*>(dst) + n - 1;
  const void* s = static_cast<const uint8_t*>(src) + n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dst;
}

void* memset(void* dst, int v, size_t n) {
  void* d = dst;
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(v) : "memory");
  return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(a);
  const uint8_t* q = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  }
  return 0;
}

// Static objects with destructors register them here; the program ends through
// EndProgram, which tears down what needs it, so nothing is recorded.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

// A call through an empty slot of a table of virtual operations.
[[noreturn]] void __cxa_pure_virtual() { dos::Terminate(255); }

}  // extern "C"

// Referred to by virtual destructors; objects of the program come from the near arena.
void operator delete(void* p) noexcept { platform::NearFree(p); }
void operator delete(void* p, size_t) noexcept { platform::NearFree(p); }
