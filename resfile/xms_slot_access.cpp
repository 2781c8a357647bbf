// Seek, read and close of XMS-backed slots.
//
// Positions run from 0 to length - 1 for a seek; a read delivers all the bytes asked
// for or none. Origin 2 counts back from the last byte.
#include "errors/error_registry.h"
#include "platform/dos.h"
#include "player/program.h"
#include "resfile/file_table.h"

int32_t FileTable::SeekXms(FileSlot& s, int32_t offset, int16_t origin) {
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = int64_t{s.position} + offset;
      break;
    case 2:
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
      Registry().Raise(3);
      return -1;
    }
  } else {
    // The driver moves even lengths only: one byte more comes from the block, which
    // always holds a spare byte behind the file's end. For a count of 65,535 the
    // temporary block is the whole 64 KB of its segment, still addressed from offset 0.
    // (Its success result, 65,535, reads as the same word as -1.)
    uint32_t evenLength = uint32_t{count} + 1;
    FarPtr temporary = platform::FarAlloc(evenLength);
    if (FarIsNull(temporary)) {
      Registry().Raise(3);
      return -1;
    }
    if (MoveFromBlock(s, static_cast<uint32_t>(s.position), temporary, evenLength) != 1) {
      Registry().Raise(3);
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
    Registry().Raise(3);
    return -1;
  }
  int16_t result = dos::Close(s.dosHandle);
  s.dosHandle = -1;
  s.xmsHandle = NoXmsHandle;
  return result;
}
