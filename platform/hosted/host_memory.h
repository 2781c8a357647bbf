// Host stand-ins for real-mode addresses, for the host's XMS driver.
//
// FarToReal gives the XMS driver a segment:offset dword, as a real-mode program would.
// On the host the segment is a number that the far heap hands out for the block behind
// the pointer (the first time that block is seen), and this call turns such a dword back
// into native memory.
#ifndef PLATFORM_HOSTED_HOST_MEMORY_H
#define PLATFORM_HOSTED_HOST_MEMORY_H

#include <stdint.h>

namespace platform {

// The native address of the real-mode dword real (segment in the high word), as
// HostFarToReal produced it, in *out. False, with *out untouched, when the segment
// names no registered block (or one that FarFree released) or when [offset,
// offset + length) does not lie inside the block.
bool HostRealToNative(uint32_t real, uint32_t length, uint8_t** out);

}  // namespace platform

#endif
