// A file opened read-only is copied whole into an XMS block at open, so reading it
// afterwards costs no disk access.
#include "errors/error_registry.h"
#include "platform/dos.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {
constexpr uint16_t LoadPieceSize = 1024;
// A block of more than 65,535 KB cannot be asked for; files of this size or more stay
// on disk.
constexpr int32_t LargestLoadableFile = 65535L * 1024;
}  // namespace

void FileTable::ReleaseFailedLoad(FileSlot& s) {
  XmsFree(s.xmsHandle);
  dos::Close(s.dosHandle);
  s.xmsHandle = NoXmsHandle;
  s.dosHandle = -1;
}

int16_t FileTable::LoadIntoXms(int16_t slot) {
  FileSlot& s = slots[slot];
  s.length = dos::FileLength(s.dosHandle);
  s.position = 0;
  if (s.length < 0 || s.length >= LargestLoadableFile) return slot;

  uint16_t kb = static_cast<uint16_t>(s.length / 1024 + 1);
  uint16_t handle = XmsAllocate(kb);
  if (handle == 0) return slot;
  s.xmsHandle = handle;

  FarPtr staging = platform::FarAlloc(LoadPieceSize);
  if (FarIsNull(staging)) {
    ReleaseFailedLoad(s);
    Registry().Raise(3);
    return -1;
  }
  // One piece more than the whole KB in the file: the last is partial or empty, and the
  // staging bytes behind what the read delivered land behind the file's end in the block.
  for (uint16_t k = 0; k < kb; ++k) {
    int16_t got = dos::Read(s.dosHandle, staging, LoadPieceSize);
    if (got == -1 || MoveToBlock(s, uint32_t{k} * 1024, staging, LoadPieceSize) != 1) {
      platform::FarFree(staging);
      ReleaseFailedLoad(s);
      Registry().Raise(3);
      return -1;
    }
  }
  platform::FarFree(staging);
  s.inXms = 1;
  return slot;
}
