// The XMS driver: found through the multiplex interrupt and called through its far
// entry point with the published register interface (AH = function; inputs in DX, BX
// and DS:SI; outputs in AX, BX and DX; AX = 1 for success, else an error code in BL).
#ifndef PLATFORM_XMS_H
#define PLATFORM_XMS_H

#include <stdint.h>

#include "platform/far.h"

namespace xms {

// INT 2Fh with AX = 4300h: AL afterwards (80h when an XMS driver is installed).
uint8_t InstallCheck();

// INT 2Fh with AX = 4310h: the driver's entry point from ES:BX, segment in the high word.
uint32_t EntryPoint();

// Registers of one driver call. dsSi is the far address that DS:SI carries (function 0Bh).
struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t dx;
  FarPtr dsSi;
};

// Far call to the driver's entry point with regs loaded; ax, bx and dx hold the driver's
// answer afterwards.
void Call(uint32_t entry, Registers& regs);

}  // namespace xms

#endif
