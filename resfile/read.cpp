// FileTable::Read.
#include "platform/dos.h"
#include "resfile/file_table.h"

// inXms picks the source; both paths take the same count but keep separate positions.
int16_t FileTable::Read(int16_t slot, FarPtr buffer, uint16_t count) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (s->inXms == 1) return ReadXms(*s, buffer, count);
  return dos::Read(s->dosHandle, buffer, count);
}
