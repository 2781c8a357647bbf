// FileTable::Write: through DOS for a disk-backed slot; into the block of an XMS-backed
// scratch file, which grows in whole KB and moves to disk when the driver refuses.
#include "errors/error_registry.h"
#include "platform/dos.h"
#include "resfile/file_table.h"

namespace {
constexpr uint16_t TransferSize = 1024;  // one piece of a spill, and its buffer
}  // namespace

int16_t FileTable::Write(int16_t slot, FarPtr buffer, uint16_t count) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (IsReadOnlyMode(s->mode)) return -1;
  if (s->inXms != 1) return dos::Write(s->dosHandle, buffer, count);
  if (s->mode != ScratchMode) return -1;
  return WriteXms(slot, *s, buffer, count);
}

int16_t FileTable::WriteXms(int16_t slot, FileSlot& s, FarPtr buffer, uint16_t count) {
  int64_t end = int64_t{s.position} + count;
  if (end < 0) return -1;

  // The block always holds length / 1024 + 1 KB, so at least one byte beyond the data.
  // end is at most 2^31 - 1 + 65,535, so it fits 32 bits without sign.
  uint32_t capacity = static_cast<uint32_t>(s.length) / 1024 * 1024 + 1024;
  if (static_cast<uint32_t>(end) >= capacity) {
    uint32_t kb = static_cast<uint32_t>(end) / 1024 + 1;
    // A block above 65,535 KB cannot be asked for: handled like a refused growth.
    bool grown = kb <= 0xFFFF && XmsReallocate(s.xmsHandle, static_cast<uint16_t>(kb)) == 1;
    if (!grown) {
      if (SpillToDisk(s) != 1) return -1;
      return Write(slot, buffer, count);  // the slot is disk-backed now
    }
  }

  uint32_t at = static_cast<uint32_t>(s.position);
  if ((count & 1) == 0) {
    if (MoveToBlock(s, at, buffer, count) != 1) {
      Registry().Raise(ExtendedMemoryError);
      return -1;
    }
  } else {
    // Moves are even: the caller's bytes go out with one byte more, the file's own byte
    // at end when there is one. For a count of 65,535 the buffer is the whole 64 KB of
    // its segment, still addressed from offset 0. (Its success result, 65,535, reads as
    // the same word as -1.)
    uint32_t evenLength = uint32_t{count} + 1;
    FarPtr odd = platform::FarAlloc(evenLength);
    if (FarIsNull(odd)) {
      Registry().Raise(ExtendedMemoryError);
      return -1;
    }
    FarCopy(odd, buffer, count);
    if (end < s.length) {
      uint8_t pair[2];
      if (MoveFromBlock(s, static_cast<uint32_t>(end), FarFromNear(pair, 2), 2) != 1) {
        platform::FarFree(odd);
        Registry().Raise(ExtendedMemoryError);
        return -1;
      }
      FarSet8(FarAdd(odd, count), pair[0]);
    }
    int16_t moved = MoveToBlock(s, at, odd, evenLength);
    platform::FarFree(odd);
    if (moved != 1) {
      Registry().Raise(ExtendedMemoryError);
      return -1;
    }
  }
  s.position += count;
  if (s.position > s.length) s.length = s.position;
  return static_cast<int16_t>(count);
}

// The move of a scratch file from its block to a disk file of its name: 1 when the slot
// is disk-backed with the whole contents on disk; -1 after a raise whose handler returned.
int16_t FileTable::SpillToDisk(FileSlot& s) {
  s.dosHandle = dos::Open(s.name, ReadWriteBinary);
  if (s.dosHandle == -1) s.dosHandle = dos::Open(s.name, CreateReadWriteBinary);
  if (s.dosHandle == -1) {
    Registry().Raise(ExtendedMemoryError);
    return -1;
  }
  dos::Seek(s.dosHandle, 0, dos::SeekFromStart);

  FarPtr transfer = platform::FarAlloc(TransferSize);
  if (FarIsNull(transfer)) {
    Registry().Raise(SpillBufferError);
    return -1;
  }
  uint32_t pieces = static_cast<uint32_t>(s.length) / TransferSize;
  uint16_t tail = static_cast<uint16_t>(static_cast<uint32_t>(s.length) % TransferSize);
  for (uint32_t k = 0; k <= pieces; ++k) {
    // Full pieces, then the tail rounded up to an even move (of length 0 when the file
    // ends on a piece boundary). The writes here are not checked.
    bool last = k == pieces;
    uint16_t bytes = last ? tail : TransferSize;
    uint16_t moveLength = last ? static_cast<uint16_t>((tail + 1) / 2 * 2) : TransferSize;
    if (MoveFromBlock(s, k * TransferSize, transfer, moveLength) != 1) {
      platform::FarFree(transfer);
      Registry().Raise(ExtendedMemoryError);
      return -1;
    }
    dos::Write(s.dosHandle, transfer, bytes);
  }
  platform::FarFree(transfer);
  // A file of that name may have been longer than the scratch file: its old tail is
  // cut off, so the disk file holds exactly the scratch file's bytes.
  dos::Truncate(s.dosHandle);
  dos::Seek(s.dosHandle, s.position, dos::SeekFromStart);

  s.inXms = 0;
  if (XmsFree(s.xmsHandle) != 1) {
    Registry().Raise(ExtendedMemoryError);
    return -1;
  }
  return 1;
}
