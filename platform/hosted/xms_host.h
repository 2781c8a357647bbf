// Host-only controls of the host's XMS driver, for tests.
//
// The driver keeps its extended memory in host memory. It behaves like the driver of a
// 16 MB machine unless told otherwise: the environment variable VGA_XMS, read once at
// the driver's first use, sets it up for a whole program run:
//
//   unset                 a driver with HostXmsDefaultKb KB and HostXmsDefaultHandles handles
//   VGA_XMS=off, VGA_XMS=0  no driver (INT 2Fh AX=4300h answers "not installed")
//   VGA_XMS=<KB>          a driver with that much extended memory (1 to 65535 KB)
//   VGA_XMS=<KB>:<handles>  the same with that many handles (0 to 65534; more count as 65534)
//
// A value that cannot be read is reported on stderr, and the default applies.
//
// What it does beyond the XMS standard's minimum: new memory reads 0xCC until it is
// written; a freed handle stays invalid for a long time (handle numbers are reused only
// after many allocations), so a stale handle gets error A2h; a move must have an even
// length (A7h otherwise); a move of length 0 succeeds without looking at its
// conventional-memory address; overlapping moves are carried out as if through a buffer.
// A far call to anything but the entry point that INT 2Fh AX=4310h gave ends the
// program with a message, as it would crash a real machine.
#ifndef PLATFORM_HOSTED_XMS_HOST_H
#define PLATFORM_HOSTED_XMS_HOST_H

#include <stdint.h>

#include <vector>

namespace platform {

constexpr uint32_t HostXmsDefaultKb = 15296;
constexpr uint16_t HostXmsDefaultHandles = 48;

// Resets the driver to a fresh state: present or not, with capacityKb of extended
// memory (at most 65535 are reported) and handles block handles. Every block is gone,
// and the counts of calls start again at 0. Overrides VGA_XMS.
void HostXmsConfigure(bool present, uint32_t capacityKb, uint16_t handles);

// The number of blocks allocated and not freed.
uint32_t HostXmsBlocksInUse();

// Extended memory not in any block, in KB.
uint32_t HostXmsFreeKb();

// The bytes of the block behind handle (its size is a whole number of KB) in *out;
// false, with *out untouched, for a handle that names no block.
bool HostXmsBlockBytes(uint16_t handle, std::vector<uint8_t>* out);

// Driver calls made since the last configuration: all of them, or those of one function
// (the value of AH).
uint32_t HostXmsCalls();
uint32_t HostXmsCalls(uint8_t function);

// The move structure of the latest call of function 0Bh (all 0 when there was none).
struct HostXmsMove {
  uint32_t length;
  uint16_t sourceHandle;
  uint32_t sourceOffset;
  uint16_t destinationHandle;
  uint32_t destinationOffset;
};
HostXmsMove HostXmsLastMove();

}  // namespace platform

#endif
