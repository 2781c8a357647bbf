// Placeholder until the host's own XMS driver lands: no driver is installed.
#include "platform/xms.h"

namespace xms {
uint8_t InstallCheck() { return 0; }
uint32_t EntryPoint() { return 0; }
void Call(uint32_t, Registers& regs) {
  regs.ax = 0;
  regs.bx = 0x80;  // function not implemented
}
}  // namespace xms
