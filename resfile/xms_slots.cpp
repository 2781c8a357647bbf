// XMS-backed and scratch slots: a file opened read-only is copied whole into an XMS block
// at open, so that reading it afterwards costs no disk access; a scratch file lives in a
// block when one can be had and otherwise in a disk file of its name.
//
// Positions run from 0 to length - 1 for a seek; a read delivers all the bytes asked for
// or none; origin 2 counts back from the last byte. The block always holds
// length / 1024 + 1 KB, so a byte beyond the file's end is always there for odd moves.
#include "errors/error_registry.h"
#include "platform/dos.h"
#include "resfile/file_table.h"

namespace {
constexpr uint16_t LoadPieceSize = 1024;
// A block of more than 65,535 KB cannot be asked for; files of this size or more stay
// on disk.
constexpr int32_t LargestLoadableFile = 65535L * 1024;
}  // namespace

int16_t FileTable::OpenScratch(int16_t slot, const char* name) {
  FileSlot& s = slots[slot];
  uint16_t handle = XmsAllocate(1);
  if (handle != 0) {
    s.xmsHandle = handle;
    s.position = 0;
    s.length = 0;
    s.dosHandle = -1;
    s.inXms = 1;
  } else {
    int16_t file = dos::Open(name, ReadWriteBinary);
    if (file == -1) file = dos::Open(name, CreateReadWriteBinary);
    if (file == -1) return -1;
    s.dosHandle = file;
    s.inXms = 0;
  }
  s.mode = ScratchMode;
  __builtin_memcpy(s.name, name, NameCapacity);
  return slot;
}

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
    Registry().Raise(ExtendedMemoryError);
    return -1;
  }
  // One piece more than the whole KB in the file: the last is partial or empty, and the
  // staging bytes behind what the read delivered land behind the file's end in the block.
  for (uint16_t k = 0; k < kb; ++k) {
    int16_t got = dos::Read(s.dosHandle, staging, LoadPieceSize);
    if (got == -1 || MoveToBlock(s, uint32_t{k} * 1024, staging, LoadPieceSize) != 1) {
      platform::FarFree(staging);
      ReleaseFailedLoad(s);
      Registry().Raise(ExtendedMemoryError);
      return -1;
    }
  }
  platform::FarFree(staging);
  s.inXms = 1;
  return slot;
}

int32_t FileTable::SeekXms(FileSlot& s, int32_t offset, int16_t origin) {
  int64_t target;
  switch (origin) {
    case dos::SeekFromStart:
      target = offset;
      break;
    case dos::SeekFromCurrent:
      target = int64_t{s.position} + offset;
      break;
    case dos::SeekFromEnd:
      target = int64_t{s.length} - 1 - offset;
      break;
    default:
      return -1;
  }
  if (target < 0 || target > int64_t{s.length} - 1) return -1;
  s.position = static_cast<int32_t>(target);
  return s.position;
}

int16_t FileTable::ReadXms(FileSlot& s, FarPtr buffer, uint16_t count) {
  if (int64_t{s.position} + count > s.length) return -1;
  if ((count & 1) == 0) {
    if (MoveFromBlock(s, static_cast<uint32_t>(s.position), buffer, count) != 1) {
      Registry().Raise(ExtendedMemoryError);
      return -1;
    }
  } else {
    // The driver moves even lengths only: one byte more comes from the block. For a count
    // of 65,535 the temporary block is the whole 64 KB of its segment, still addressed
    // from offset 0. (Its success result, 65,535, reads as the same word as -1.)
    uint32_t evenLength = uint32_t{count} + 1;
    FarPtr temporary = platform::FarAlloc(evenLength);
    if (FarIsNull(temporary)) {
      Registry().Raise(ExtendedMemoryError);
      return -1;
    }
    if (MoveFromBlock(s, static_cast<uint32_t>(s.position), temporary, evenLength) != 1) {
      Registry().Raise(ExtendedMemoryError);
      platform::FarFree(temporary);
      return -1;
    }
    FarCopy(buffer, temporary, count);
    platform::FarFree(temporary);
  }
  s.position += count;
  return static_cast<int16_t>(count);
}

int16_t FileTable::CloseXms(FileSlot& s) {
  if (XmsFree(s.xmsHandle) != 1) {
    Registry().Raise(ExtendedMemoryError);
    return -1;
  }
  int16_t result = dos::Close(s.dosHandle);
  s.dosHandle = -1;
  s.xmsHandle = NoXmsHandle;
  return result;
}

// Moves between conventional memory and a slot's block, one XmsMoveBlock on the stack each.
int16_t FileTable::MoveFromBlock(const FileSlot& s, uint32_t offset, FarPtr to, uint32_t length) {
  XmsMoveBlock m;
  m.length = length;
  m.sourceHandle = s.xmsHandle;
  m.sourceOffset = offset;
  m.destinationHandle = 0;
  m.destinationOffset = FarToReal(to);
  return XmsMove(FarFromNear(&m, sizeof m));
}

int16_t FileTable::MoveToBlock(const FileSlot& s, uint32_t offset, FarPtr from, uint32_t length) {
  XmsMoveBlock m;
  m.length = length;
  m.sourceHandle = 0;
  m.sourceOffset = FarToReal(from);
  m.destinationHandle = s.xmsHandle;
  m.destinationOffset = offset;
  return XmsMove(FarFromNear(&m, sizeof m));
}
