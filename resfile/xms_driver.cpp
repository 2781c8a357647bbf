// The table's layer over the XMS driver: detection and one operation per driver function.
#include "platform/xms.h"
#include "resfile/file_table.h"

namespace {
// Turns each driver function into a method that loads registers, calls the driver and reduces what
// comes back to the table's result convention. DetectXms has to succeed first, because it stores
// the entry point the calls go through. Query, allocate and version check xmsPresent; the other
// operations rely on a driver already being there.
constexpr uint8_t XmsGetVersion = 0x00;
constexpr uint8_t XmsQueryFreeMemory = 0x08;
constexpr uint8_t XmsAllocateBlock = 0x09;
constexpr uint8_t XmsFreeBlock = 0x0A;
constexpr uint8_t XmsMoveMemory = 0x0B;
constexpr uint8_t XmsLockBlock = 0x0C;
constexpr uint8_t XmsUnlockBlock = 0x0D;
constexpr uint8_t XmsGetHandleInfo = 0x0E;
constexpr uint8_t XmsReallocateBlock = 0x0F;

uint8_t Low(uint16_t w) { return static_cast<uint8_t>(w); }
uint8_t High(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
// Only AL decides: 0x0001 is success, 0x0100 is failure.
int16_t OneOrFail(uint16_t ax) { return Low(ax) != 0 ? 1 : -1; }
}  // namespace

int16_t FileTable::DetectXms() {
  if (xms::InstallCheck() != 0x80) return 0;
  xmsEntry = xms::EntryPoint();
  xmsPresent = 1;
  return 1;
}

void FileTable::CallDriver(uint8_t function, uint16_t& ax, uint16_t& bx, uint16_t& dx,
                           FarPtr dsSi) {
  // Function 0x09 goes out as AX = 0x0900.
  xms::Registers r{static_cast<uint16_t>(function << 8), bx, dx, dsSi};
  xms::Call(xmsEntry, r);
  ax = r.ax;
  bx = r.bx;
  dx = r.dx;
  // BL is stored whatever the outcome; after a successful XmsLock it is the low address byte, not
  // an error.
  xmsError = Low(bx);
}

void FileTable::XmsVersion(FarPtr info) {
  XmsVersionInfo v;
  // Read first, so that without a driver version and revision go back unchanged.
  FarCopyToNear(&v, info, sizeof v);
  if (xmsPresent == 0) {
    v.hmaPresent = 0;
  } else {
    xms::Registers r{static_cast<uint16_t>(XmsGetVersion << 8), 0, 0, FarNull()};
    xms::Call(xmsEntry, r);
    v.version = r.ax;
    v.revision = r.bx;
    v.hmaPresent = Low(r.dx);
  }
  FarCopyFromNear(info, &v, sizeof v);
}

int16_t FileTable::XmsQueryFree(uint16_t& largestKb, uint16_t& totalKb) {
  if (xmsPresent == 0) return -1;
  uint16_t ax = 0, bx = 0, dx = 0;
  CallDriver(XmsQueryFreeMemory, ax, bx, dx, FarNull());
  // AX is a size here, not a success flag, so no free memory still gives 1.
  largestKb = ax;
  totalKb = dx;
  return 1;
}

uint16_t FileTable::XmsAllocate(uint16_t kb) {
  if (xmsPresent == 0) return 0;
  uint16_t ax = 0, bx = 0, dx = kb;
  CallDriver(XmsAllocateBlock, ax, bx, dx, FarNull());
  // DX carries the size in and the handle out, so AX must tell whether it holds a handle.
  return Low(ax) != 0 ? dx : 0;
}

int16_t FileTable::XmsReallocate(uint16_t handle, uint16_t kb) {
  uint16_t ax = 0, bx = kb, dx = handle;
  CallDriver(XmsReallocateBlock, ax, bx, dx, FarNull());
  return OneOrFail(ax);
}

int16_t FileTable::XmsFree(uint16_t handle) {
  uint16_t ax = 0, bx = 0, dx = handle;
  CallDriver(XmsFreeBlock, ax, bx, dx, FarNull());
  return OneOrFail(ax);
}

int16_t FileTable::XmsMove(FarPtr moveBlock) {
  uint16_t ax = 0, bx = 0, dx = 0;
  CallDriver(XmsMoveMemory, ax, bx, dx, moveBlock);
  return OneOrFail(ax);
}

uint32_t FileTable::XmsLock(uint16_t handle) {
  uint16_t ax = 0, bx = 0, dx = handle;
  CallDriver(XmsLockBlock, ax, bx, dx, FarNull());
  // DX = 0x0012 and BX = 0x3400 give 0x00123400.
  return Low(ax) != 0 ? (uint32_t{dx} << 16) | bx : 0;
}

int16_t FileTable::XmsUnlock(uint16_t handle) {
  uint16_t ax = 0, bx = 0, dx = handle;
  CallDriver(XmsUnlockBlock, ax, bx, dx, FarNull());
  return OneOrFail(ax);
}

int16_t FileTable::XmsHandleInfo(uint16_t handle, uint8_t& lockCount, uint8_t& freeHandles) {
  uint16_t ax = 0, bx = 0, dx = handle;
  CallDriver(XmsGetHandleInfo, ax, bx, dx, FarNull());
  // On failure the caller's two outputs keep their old values.
  if (Low(ax) == 0) return -1;
  lockCount = High(bx);
  freeHandles = Low(bx);
  return 1;
}
