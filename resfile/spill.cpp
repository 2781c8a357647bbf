// The move of a scratch file from its XMS block to a disk file of its name.
#include "errors/error_registry.h"
#include "platform/dos.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {
constexpr uint16_t OpenExisting = 0x8004;
constexpr uint16_t OpenOrCreate = 0x8104;
constexpr uint16_t TransferSize = 1024;
}  // namespace

// 1 when the slot is disk-backed with the whole contents on disk; -1 after a raise
// whose handler returned.
int16_t FileTable::SpillToDisk(FileSlot& s) {
  s.dosHandle = dos::Open(s.name, OpenExisting);
  if (s.dosHandle == -1) s.dosHandle = dos::Open(s.name, OpenOrCreate);
  if (s.dosHandle == -1) {
    Registry().Raise(3);
    return -1;
  }
  dos::Seek(s.dosHandle, 0, 0);

  FarPtr transfer = platform::FarAlloc(TransferSize);
  if (FarIsNull(transfer)) {
    Registry().Raise(1);
    return -1;
  }
  uint32_t pieces = static_cast<uint32_t>(s.length) / 1024;
  uint16_t tail = static_cast<uint16_t>(static_cast<uint32_t>(s.length) % 1024);
  for (uint32_t k = 0; k <= pieces; ++k) {
    // Full pieces, then the tail rounded up to an even move (of length 0 when the file
    // ends on a piece boundary). The writes here are not checked.
    bool last = k == pieces;
    uint16_t bytes = last ? tail : TransferSize;
    uint16_t moveLength = last ? static_cast<uint16_t>((tail + 1) / 2 * 2) : TransferSize;
    if (MoveFromBlock(s, k * 1024, transfer, moveLength) != 1) {
      platform::FarFree(transfer);
      Registry().Raise(3);
      return -1;
    }
    dos::Write(s.dosHandle, transfer, bytes);
  }
  platform::FarFree(transfer);
  // A file of that name may have been longer than the scratch file: its old tail is
  // cut off, so the disk file holds exactly the scratch file's bytes.
  dos::Truncate(s.dosHandle);
  dos::Seek(s.dosHandle, s.position, 0);

  s.inXms = 0;
  if (XmsFree(s.xmsHandle) != 1) {
    Registry().Raise(3);
    return -1;
  }
  return 1;
}
