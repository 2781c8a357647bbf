// DOS file services (INT 21h): open, create, read, write, truncate, seek, length, close
// and delete.
#include "platform/dos.h"
#include "regs.h"

namespace dos {
namespace {

constexpr uint8_t DosCreate = 0x3C;
constexpr uint8_t DosOpen = 0x3D;
constexpr uint8_t DosClose = 0x3E;
constexpr uint8_t DosRead = 0x3F;
constexpr uint8_t DosWrite = 0x40;
constexpr uint8_t DosDelete = 0x41;
constexpr uint8_t DosSeek = 0x42;

constexpr uint16_t ErrorFileNotFound = 2;
constexpr uint16_t AccessBits = 0x000F;
// A count that is not handed to DOS: 0 would make a write truncate the file, and 65535
// could not be told from the failure value -1 in the 16-bit result.
constexpr uint16_t NoTransfer = 0xFFFF;

// AL of the open service: 0 read, 1 write, 2 read and write.
uint8_t AccessCode(uint16_t mode) {
  switch (mode & AccessBits) {
    case ModeWriteOnly:
      return 1;
    case ModeReadWrite:
      return 2;
    default:
      return 0;
  }
}

uint16_t NearOffset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// One call of function ah with the handle in BX.
Regs HandleCall(uint8_t ah, int16_t handle) {
  Regs r;
  InitRegs(r);
  r.ax = Pair(ah, 0);
  r.bx = static_cast<uint16_t>(handle);
  return r;
}

// 42h: the position moved to offset from origin; false when DOS refuses.
bool MovePosition(int16_t handle, uint32_t offset, uint8_t origin, uint32_t& position) {
  Regs r = HandleCall(DosSeek, handle);
  r.ax = Pair(DosSeek, origin);
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  DosIntCall(0x21, &r, &r);
  if (Carry(r)) return false;
  position = uint32_t{r.dx} << 16 | r.ax;
  return true;
}

int16_t Transfer(uint8_t ah, int16_t handle, FarPtr buf, uint16_t count) {
  Regs r = HandleCall(ah, handle);
  r.cx = count;
  r.ds = buf.seg;
  r.dx = buf.off;
  DosIntCall(0x21, &r, &r);
  return Carry(r) ? -1 : static_cast<int16_t>(r.ax);
}

}  // namespace

int16_t Open(const char* name, uint16_t mode) {
  Regs r;
  InitRegs(r);
  r.ax = Pair(DosOpen, AccessCode(mode));
  r.dx = NearOffset(name);
  DosIntCall(0x21, &r, &r);
  if (!Carry(r)) return static_cast<int16_t>(r.ax);
  if ((mode & ModeCreate) == 0 || r.ax != ErrorFileNotFound) return -1;
  InitRegs(r);
  r.ax = Pair(DosCreate, 0);
  r.cx = 0;  // attributes: an ordinary file
  r.dx = NearOffset(name);
  DosIntCall(0x21, &r, &r);
  return Carry(r) ? -1 : static_cast<int16_t>(r.ax);
}

int16_t Read(int16_t handle, FarPtr buf, uint16_t count) {
  if (count == 0 || count == NoTransfer) return 0;
  return Transfer(DosRead, handle, buf, count);
}

int16_t Write(int16_t handle, FarPtr buf, uint16_t count) {
  if (count == 0 || count == NoTransfer) return 0;
  return Transfer(DosWrite, handle, buf, count);
}

int16_t Truncate(int16_t handle) {
  Regs r = HandleCall(DosWrite, handle);
  r.cx = 0;
  DosIntCall(0x21, &r, &r);
  return Carry(r) ? -1 : 0;
}

// The target is worked out before the position moves, so that a refused seek leaves the
// position where it was (DOS itself would move before the start of the file).
int32_t Seek(int16_t handle, int32_t offset, int16_t origin) {
  uint32_t from = 0;
  if (origin == 1) {
    if (!MovePosition(handle, 0, 1, from)) return -1;
  } else if (origin == 2) {
    uint32_t here;
    if (!MovePosition(handle, 0, 1, here) || !MovePosition(handle, 0, 2, from)) return -1;
    if (!MovePosition(handle, here, 0, here)) return -1;
  } else if (origin != 0) {
    return -1;
  }
  if (from > 0x7FFFFFFFu) return -1;
  const uint32_t magnitude =
      offset < 0 ? 0u - static_cast<uint32_t>(offset) : static_cast<uint32_t>(offset);
  if (offset < 0 && magnitude > from) return -1;
  const uint32_t to = offset < 0 ? from - magnitude : from + magnitude;
  if (to > 0x7FFFFFFFu) return -1;
  uint32_t position;
  if (!MovePosition(handle, to, 0, position)) return -1;
  return static_cast<int32_t>(position);
}

int32_t FileLength(int16_t handle) {
  uint32_t here, end, back;
  if (!MovePosition(handle, 0, 1, here) || !MovePosition(handle, 0, 2, end)) return -1;
  if (!MovePosition(handle, here, 0, back)) return -1;
  return end > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(end);
}

int16_t Close(int16_t handle) {
  Regs r = HandleCall(DosClose, handle);
  DosIntCall(0x21, &r, &r);
  return Carry(r) ? -1 : 0;
}

bool Delete(const char* name) {
  Regs r;
  InitRegs(r);
  r.ax = Pair(DosDelete, 0);
  r.dx = NearOffset(name);
  DosIntCall(0x21, &r, &r);
  return !Carry(r);
}

}  // namespace dos
