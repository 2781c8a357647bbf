// FileTable::Seek.
#include "platform/dos.h"
#include "resfile/file_table.h"

// With a length of 100, origin 2 and offset 0 give 99 on an XMS-backed slot.
int32_t FileTable::Seek(int16_t slot, int32_t offset, int16_t origin) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (s->inXms == 1) return SeekXms(*s, offset, origin);
  return dos::Seek(s->dosHandle, offset, origin);
}
