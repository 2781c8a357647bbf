// FileTable::Length.
#include "platform/dos.h"
#include "resfile/file_table.h"

// An XMS-backed slot answers from its stored length; a disk-backed one asks DOS.
int32_t FileTable::Length(int16_t slot) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (s->inXms == 1) return s->length;
  return dos::FileLength(s->dosHandle);
}
