// XMSPROBE.COM: appends the free extended memory in KB (XMS function 08h, DX) to
// XMSFREE.TXT as a line of decimal digits, or "none" without a driver, so that a DOSBox
// test can compare what is free before and after another program ran.
#include <stdint.h>

#include "platform/dos.h"
#include "platform/program_main.h"
#include "platform/xms.h"

void ProgramMain() {
  char text[8];
  uint16_t n = 0;
  if (xms::InstallCheck() != 0x80) {
    for (const char* s = "none"; *s != '\0'; ++s) text[n++] = *s;
  } else {
    xms::Registers r{0x0800, 0, 0, FarNull()};
    xms::Call(xms::EntryPoint(), r);
    char digits[5];
    uint16_t d = 0;
    uint16_t kb = r.dx;
    do {
      digits[d++] = static_cast<char>('0' + kb % 10);
      kb = static_cast<uint16_t>(kb / 10);
    } while (kb != 0);
    while (d > 0) text[n++] = digits[--d];
  }
  text[n++] = '\r';
  text[n++] = '\n';
  const int16_t h = dos::Open("XMSFREE.TXT", dos::ModeCreate | dos::ModeWriteOnly);
  dos::Seek(h, 0, dos::SeekFromEnd);
  dos::Write(h, FarFromNear(text, n), n);
  dos::Close(h);
  dos::Terminate(h == -1 ? 1 : 0);
}
