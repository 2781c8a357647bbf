// The host's XMS driver: extended memory kept in host memory, one byte vector per block,
// behind the register interface of platform/xms.h.
//
// Handles: one entry per handle the driver has; an entry's handle is 1 + index +
// handles * generation, and the generation moves on when the block is freed, so that a
// freed handle number stays invalid until its entry has been reused many times. Handles
// run from 1 to 0xFFFE: 0 is conventional memory in a move, and 0xFFFF is what the file
// table keeps for "no block".
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "host_memory.h"
#include "platform/xms.h"
#include "xms_host.h"

namespace {

constexpr uint32_t DriverEntry = 0x0E2B0010;  // a pretend resident driver, E2B:0010
constexpr uint16_t Version = 0x0300;          // XMS 3.00, BCD
constexpr uint16_t Revision = 0x0001;
constexpr uint32_t FirstLinear = 0x00110000;  // above the high memory area
constexpr uint32_t Kb = 1024;
constexpr uint8_t Fresh = 0xCC;  // the contents of memory not yet written
constexpr uint16_t LastHandle = 0xFFFE;

// Function numbers (AH) and error codes (BL) of the XMS standard.
constexpr uint8_t FnVersion = 0x00, FnQueryFree = 0x08, FnAllocate = 0x09, FnFree = 0x0A,
                  FnMove = 0x0B, FnLock = 0x0C, FnUnlock = 0x0D, FnHandleInfo = 0x0E,
                  FnReallocate = 0x0F;
constexpr uint8_t ErrNotImplemented = 0x80, ErrNoMemory = 0xA0, ErrNoHandle = 0xA1,
                  ErrBadHandle = 0xA2, ErrBadSourceHandle = 0xA3, ErrBadSourceOffset = 0xA4,
                  ErrBadDestinationHandle = 0xA5, ErrBadDestinationOffset = 0xA6,
                  ErrBadLength = 0xA7, ErrNotLocked = 0xAA, ErrLocked = 0xAB,
                  ErrLockOverflow = 0xAC;

struct Block {
  bool used;
  uint16_t generation;
  uint8_t locks;
  uint32_t linear;  // the pretend address that a lock reports
  std::vector<uint8_t> bytes;
};

struct Driver {
  bool configured = false;
  bool present = false;
  uint32_t freeKb = 0;
  std::vector<Block> blocks;  // one entry per handle
  uint32_t inUse = 0;
  uint32_t nextLinear = FirstLinear;
  uint32_t callsTotal = 0;
  uint32_t calls[256] = {};
  platform::HostXmsMove lastMove = {};
};

void Reset(Driver& d, bool present, uint32_t capacityKb, uint16_t handles) {
  d.configured = true;
  d.present = present;
  d.freeKb = capacityKb;
  d.blocks.clear();
  d.blocks.resize(handles < LastHandle ? handles : LastHandle);
  d.inUse = 0;
  d.nextLinear = FirstLinear;
  d.callsTotal = 0;
  std::memset(d.calls, 0, sizeof d.calls);
  d.lastMove = platform::HostXmsMove{};
}

bool ParseNumber(const std::string& s, uint32_t max, uint32_t* out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long n = std::strtoul(s.c_str(), nullptr, 10);
  if (n > max) return false;
  *out = static_cast<uint32_t>(n);
  return true;
}

void ConfigureFromEnvironment(Driver& d) {
  const char* value = std::getenv("VGA_XMS");
  if (value == nullptr) {
    Reset(d, true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
    return;
  }
  const std::string v(value);
  if (v == "off" || v == "OFF" || v == "0") {
    Reset(d, false, 0, 0);
    return;
  }
  const size_t colon = v.find(':');
  uint32_t kb = 0;
  uint32_t handles = platform::HostXmsDefaultHandles;
  if (ParseNumber(v.substr(0, colon), 0xFFFF, &kb) && kb != 0 &&
      (colon == std::string::npos || ParseNumber(v.substr(colon + 1), 0xFFFF, &handles))) {
    Reset(d, true, kb, static_cast<uint16_t>(handles));
    return;
  }
  std::fprintf(stderr, "VGA_XMS: cannot read \"%s\"; using the default driver\n", value);
  Reset(d, true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
}

Driver& State() {
  static Driver* driver = new Driver();  // never destroyed: the teardown at exit uses it
  if (!driver->configured) ConfigureFromEnvironment(*driver);
  return *driver;
}

// How many generations an entry goes through, so that no handle exceeds LastHandle.
uint32_t Generations(const Driver& d) {
  return uint32_t{LastHandle} / static_cast<uint32_t>(d.blocks.size());
}

uint16_t HandleOf(const Driver& d, size_t index) {
  return static_cast<uint16_t>(1 + index + d.blocks.size() * d.blocks[index].generation);
}

Block* Find(Driver& d, uint16_t handle) {
  if (handle == 0 || d.blocks.empty()) return nullptr;
  const size_t index = (handle - 1u) % d.blocks.size();
  const uint32_t generation = static_cast<uint32_t>((handle - 1u) / d.blocks.size());
  Block& b = d.blocks[index];
  if (!b.used || b.generation != generation) return nullptr;
  return &b;
}

uint32_t SizeKb(const Block& b) { return static_cast<uint32_t>(b.bytes.size() / Kb); }

uint16_t Clamp16(uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); }

uint16_t WithLow(uint16_t word, uint8_t low) {
  return static_cast<uint16_t>((word & 0xFF00) | low);
}

void Fail(xms::Registers& r, uint8_t code) {
  r.ax = 0;
  r.bx = WithLow(r.bx, code);
}

void Succeed(xms::Registers& r) {
  r.ax = 1;
  r.bx = WithLow(r.bx, 0);
}

uint32_t TakeLinear(Driver& d, uint32_t kb) {
  const uint32_t at = d.nextLinear;
  d.nextLinear += (kb == 0 ? 1 : kb) * Kb;
  return at;
}

void QueryFree(Driver& d, xms::Registers& r) {
  const uint16_t kb = Clamp16(d.freeKb);
  r.ax = kb;  // one vector per block: the largest free block is all that is free
  r.dx = kb;
  r.bx = WithLow(r.bx, kb == 0 ? ErrNoMemory : 0);
}

void Allocate(Driver& d, xms::Registers& r) {
  const uint32_t kb = r.dx;
  r.dx = 0;  // no handle, unless one is given below
  if (fault::Hit(fault::Point::XmsAllocate)) return Fail(r, ErrNoMemory);
  size_t index = 0;
  while (index < d.blocks.size() && d.blocks[index].used) ++index;
  if (index == d.blocks.size()) return Fail(r, ErrNoHandle);
  if (kb > d.freeKb) return Fail(r, ErrNoMemory);
  Block& b = d.blocks[index];
  b.used = true;
  b.locks = 0;
  b.linear = TakeLinear(d, kb);
  b.bytes.assign(size_t{kb} * Kb, Fresh);
  d.freeKb -= kb;
  ++d.inUse;
  r.dx = HandleOf(d, index);
  Succeed(r);
}

void Free(Driver& d, xms::Registers& r) {
  if (fault::Hit(fault::Point::XmsFree)) return Fail(r, ErrBadHandle);
  Block* b = Find(d, r.dx);
  if (b == nullptr) return Fail(r, ErrBadHandle);
  if (b->locks != 0) return Fail(r, ErrLocked);
  d.freeKb += SizeKb(*b);
  std::vector<uint8_t>().swap(b->bytes);
  b->used = false;
  b->generation = static_cast<uint16_t>((b->generation + 1u) % Generations(d));
  --d.inUse;
  Succeed(r);
}

uint32_t Dword(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One side of a move: a block's bytes from offset, or conventional memory at a real-mode
// segment:offset. 0 when the side is fine (*at set, or null for a move of nothing), else
// the error code for a bad offset or a range past the block's end.
uint8_t Resolve(Block* block, uint32_t offset, uint32_t length, uint8_t badOffset, uint8_t** at) {
  *at = nullptr;
  if (block != nullptr) {
    if (offset > block->bytes.size()) return badOffset;
    if (length > block->bytes.size() - offset) return ErrBadLength;
    *at = block->bytes.data() + offset;
    return 0;
  }
  // Nothing is touched by an empty move, so its conventional address is not looked at.
  if (length == 0) return 0;
  return platform::HostRealToNative(offset, length, at) ? 0 : badOffset;
}

void Move(Driver& d, xms::Registers& r) {
  uint8_t raw[16];
  FarCopyToNear(raw, r.dsSi, sizeof raw);
  platform::HostXmsMove& m = d.lastMove;
  m = platform::HostXmsMove{Dword(raw), Word(raw + 4), Dword(raw + 6), Word(raw + 10),
                            Dword(raw + 12)};
  if (fault::Hit(fault::Point::XmsMove)) return Fail(r, ErrBadLength);

  Block* source = nullptr;
  Block* destination = nullptr;
  if (m.sourceHandle != 0 && (source = Find(d, m.sourceHandle)) == nullptr)
    return Fail(r, ErrBadSourceHandle);
  if (m.destinationHandle != 0 && (destination = Find(d, m.destinationHandle)) == nullptr)
    return Fail(r, ErrBadDestinationHandle);
  if (m.length % 2 != 0) return Fail(r, ErrBadLength);
  uint8_t* from = nullptr;
  uint8_t* to = nullptr;
  if (uint8_t e = Resolve(source, m.sourceOffset, m.length, ErrBadSourceOffset, &from))
    return Fail(r, e);
  if (uint8_t e = Resolve(destination, m.destinationOffset, m.length, ErrBadDestinationOffset, &to))
    return Fail(r, e);
  // Overlapping ranges (within one block or one conventional buffer) are copied as if
  // through a buffer rather than refused.
  if (m.length != 0) std::memmove(to, from, m.length);
  Succeed(r);
}

void Lock(Driver& d, xms::Registers& r) {
  Block* b = Find(d, r.dx);
  if (b == nullptr) return Fail(r, ErrBadHandle);
  if (b->locks == 0xFF) return Fail(r, ErrLockOverflow);
  ++b->locks;
  r.ax = 1;
  r.dx = static_cast<uint16_t>(b->linear >> 16);
  r.bx = static_cast<uint16_t>(b->linear);
}

void Unlock(Driver& d, xms::Registers& r) {
  Block* b = Find(d, r.dx);
  if (b == nullptr) return Fail(r, ErrBadHandle);
  if (b->locks == 0) return Fail(r, ErrNotLocked);
  --b->locks;
  Succeed(r);
}

void HandleInfo(Driver& d, xms::Registers& r) {
  Block* b = Find(d, r.dx);
  if (b == nullptr) return Fail(r, ErrBadHandle);
  const uint32_t freeHandles = static_cast<uint32_t>(d.blocks.size()) - d.inUse;
  r.ax = 1;
  r.bx = static_cast<uint16_t>(b->locks << 8 | (freeHandles > 0xFF ? 0xFF : freeHandles));
  r.dx = static_cast<uint16_t>(SizeKb(*b));
}

void Reallocate(Driver& d, xms::Registers& r) {
  if (fault::Hit(fault::Point::XmsReallocate)) return Fail(r, ErrNoMemory);
  Block* b = Find(d, r.dx);
  if (b == nullptr) return Fail(r, ErrBadHandle);
  if (b->locks != 0) return Fail(r, ErrLocked);
  const uint32_t oldKb = SizeKb(*b);
  const uint32_t newKb = r.bx;
  if (newKb > oldKb) {
    if (newKb - oldKb > d.freeKb) return Fail(r, ErrNoMemory);
    d.freeKb -= newKb - oldKb;
    b->linear = TakeLinear(d, newKb);  // a grown block may have moved
  } else {
    d.freeKb += oldKb - newKb;
  }
  b->bytes.resize(size_t{newKb} * Kb, Fresh);
  Succeed(r);
}

}  // namespace

namespace xms {

uint8_t InstallCheck() { return State().present ? 0x80 : 0x00; }

uint32_t EntryPoint() { return State().present ? DriverEntry : 0; }

void Call(uint32_t entry, Registers& regs) {
  Driver& d = State();
  if (entry != DriverEntry) {
    std::fprintf(stderr, "xms: far call to %04X:%04X, which is not the driver's entry point\n",
                 static_cast<unsigned>(entry >> 16), static_cast<unsigned>(entry & 0xFFFF));
    std::fflush(stderr);
    std::abort();
  }
  const uint8_t function = static_cast<uint8_t>(regs.ax >> 8);
  ++d.callsTotal;
  ++d.calls[function];
  // A driver taken away by HostXmsConfigure after it was found answers nothing.
  if (!d.present) return Fail(regs, ErrNotImplemented);
  switch (function) {
    case FnVersion:
      regs.ax = Version;
      regs.bx = Revision;
      regs.dx = 0;  // no high memory area
      return;
    case FnQueryFree:
      return QueryFree(d, regs);
    case FnAllocate:
      return Allocate(d, regs);
    case FnFree:
      return Free(d, regs);
    case FnMove:
      return Move(d, regs);
    case FnLock:
      return Lock(d, regs);
    case FnUnlock:
      return Unlock(d, regs);
    case FnHandleInfo:
      return HandleInfo(d, regs);
    case FnReallocate:
      return Reallocate(d, regs);
    default:
      return Fail(regs, ErrNotImplemented);
  }
}

}  // namespace xms

namespace platform {

void HostXmsConfigure(bool present, uint32_t capacityKb, uint16_t handles) {
  Driver& d = State();
  Reset(d, present, capacityKb, handles);
}

uint32_t HostXmsBlocksInUse() { return State().inUse; }

uint32_t HostXmsFreeKb() { return State().freeKb; }

bool HostXmsBlockBytes(uint16_t handle, std::vector<uint8_t>* out) {
  const Block* b = Find(State(), handle);
  if (b == nullptr) return false;
  *out = b->bytes;
  return true;
}

uint32_t HostXmsCalls() { return State().callsTotal; }

uint32_t HostXmsCalls(uint8_t function) { return State().calls[function]; }

HostXmsMove HostXmsLastMove() { return State().lastMove; }

}  // namespace platform
