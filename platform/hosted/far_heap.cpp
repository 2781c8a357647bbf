// The host's far heap, the report of stray far accesses, and its pretend segments.
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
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

// The numbers by block base: an open-addressed table with linear probing, twice as large
// as the numbers that can be in use, so that a look-up (every XMS move asks one) costs a
// probe or two and never allocates. Entry 0 means empty.
constexpr uint32_t IndexBits = 17;
constexpr uint32_t IndexSize = 1u << IndexBits;

struct SegmentTable {
  std::vector<Segment> segments = std::vector<Segment>(SegmentCount, Segment{nullptr, 0});
  std::vector<uint16_t> index = std::vector<uint16_t>(IndexSize, 0);
  uint32_t next = 1;

  static uint32_t Home(const uint8_t* base) {
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(base));
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15u) >> (64 - IndexBits));
  }
  // The index entry that holds base, or the empty one where it would go.
  uint32_t Probe(const uint8_t* base) const {
    uint32_t i = Home(base);
    while (index[i] != 0 && segments[index[i]].base != base) i = (i + 1) & (IndexSize - 1);
    return i;
  }
  // The number of the block at base, or 0.
  uint16_t Find(const uint8_t* base) const { return index[Probe(base)]; }
  void Insert(const uint8_t* base, uint16_t number) { index[Probe(base)] = number; }
  // Takes base out of the index, moving back the entries after it that its place kept
  // from their home.
  void Erase(const uint8_t* base) {
    uint32_t hole = Probe(base);
    if (index[hole] == 0) return;
    index[hole] = 0;
    for (uint32_t i = (hole + 1) & (IndexSize - 1); index[i] != 0; i = (i + 1) & (IndexSize - 1)) {
      const uint32_t home = Home(segments[index[i]].base);
      // The entry may move to the hole when its home does not lie in (hole, i].
      const bool between = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (!between) {
        index[hole] = index[i];
        index[i] = 0;
        hole = i;
      }
    }
  }
};

SegmentTable& Segments() {
  static SegmentTable* table = new SegmentTable();  // never destroyed: usable until exit
  return *table;
}

void Unregister(SegmentTable& t, uint16_t number) {
  Segment& s = t.segments[number];
  if (s.base != nullptr) t.Erase(s.base);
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
  const uint16_t number = t.Find(p.base);
  if (number != 0) Unregister(t, number);
  std::free(p.base);
}

void* NearAlloc(size_t size) { return std::malloc(size); }

void NearFree(void* p) { std::free(p); }

void FarFault(const char* what, const uint8_t* base, uint32_t size, uint16_t off, uint32_t n) {
  std::fprintf(stderr, "far fault: %s: block %p, size %u, offset %u, %u bytes\n", what,
               static_cast<const void*>(base), static_cast<unsigned>(size),
               static_cast<unsigned>(off), static_cast<unsigned>(n));
  std::fflush(stderr);
  std::abort();
}

uint32_t HostFarToReal(FarPtr p) {
  if (FarIsNull(p)) return 0;
  SegmentTable& t = Segments();
  uint16_t number = t.Find(p.base);
  if (number != 0) {
    t.segments[number].size = p.size;  // the same base may come back with another size
  } else {
    number = static_cast<uint16_t>(t.next);
    t.next = t.next == SegmentCount - 1 ? 1 : t.next + 1;
    Unregister(t, number);
    t.segments[number] = Segment{p.base, p.size};
    t.Insert(p.base, number);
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
