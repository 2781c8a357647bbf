// The host's far heap, the report of stray far accesses, and its pretend segments.
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "fault_injection.h"
#include "host_memory.h"
#include "platform/far.h"

namespace platform {
namespace {

// Pretend segments: FarToReal needs a segment:offset dword for a block, and a real-mode
// segment number is 16 bits. Each block seen gets the next number in turn, 1 to 0xFFFF;
// when they run out, numbering starts over at 1 and the block registered longest ago
// loses its number.
struct Segment {
  uint8_t* base;  // null: the number is unused
  uint32_t size;
};

constexpr uint32_t SegmentCount = 0x10000;  // number 0 is never given out

struct SegmentTable {
  std::vector<Segment> segments = std::vector<Segment>(SegmentCount, Segment{nullptr, 0});
  std::unordered_map<const uint8_t*, uint16_t> byBase;
  uint32_t next = 1;
};

SegmentTable& Segments() {
  static SegmentTable* table = new SegmentTable();  // never destroyed: usable until exit
  return *table;
}

void Unregister(SegmentTable& t, uint16_t number) {
  Segment& s = t.segments[number];
  if (s.base != nullptr) t.byBase.erase(s.base);
  s = Segment{nullptr, 0};
}

}  // namespace

FarPtr FarAlloc(uint32_t size) {
  if (fault::Hit(fault::Point::FarAlloc)) return FarNull();
  if (size == 0 || size > FarBlockLimit) return FarNull();
  void* p = std::malloc(size);
  if (p == nullptr) return FarNull();
  return FarPtr{static_cast<uint8_t*>(p), size, 0};
}

void FarFree(FarPtr p) {
  if (FarIsNull(p)) return;
  // A block's segment goes with it: a stale dword must not reach freed memory.
  SegmentTable& t = Segments();
  auto it = t.byBase.find(p.base);
  if (it != t.byBase.end()) Unregister(t, it->second);
  std::free(p.base);
}

void* NearAlloc(size_t size) { return std::malloc(size); }

void NearFree(void* p) { std::free(p); }

void FarFault(const char* what, const FarPtr& p, uint32_t n) {
  std::fprintf(stderr, "far fault: %s: block %p, size %u, offset %u, %u bytes\n", what,
               static_cast<const void*>(p.base), static_cast<unsigned>(p.size),
               static_cast<unsigned>(p.off), static_cast<unsigned>(n));
  std::fflush(stderr);
  std::abort();
}

uint32_t HostFarToReal(FarPtr p) {
  if (FarIsNull(p)) return 0;
  SegmentTable& t = Segments();
  uint16_t number;
  auto it = t.byBase.find(p.base);
  if (it != t.byBase.end()) {
    number = it->second;
    t.segments[number].size = p.size;  // the same base may come back with another size
  } else {
    number = static_cast<uint16_t>(t.next);
    t.next = t.next == SegmentCount - 1 ? 1 : t.next + 1;
    Unregister(t, number);
    t.segments[number] = Segment{p.base, p.size};
    t.byBase.emplace(p.base, number);
  }
  return (uint32_t{number} << 16) | p.off;
}

bool HostRealToNative(uint32_t real, uint32_t length, uint8_t** out) {
  const uint32_t number = real >> 16;
  const uint32_t off = real & 0xFFFF;
  if (number == 0) return false;
  const Segment& s = Segments().segments[number];
  if (s.base == nullptr || off > s.size || length > s.size - off) return false;
  *out = s.base + off;
  return true;
}

}  // namespace platform
