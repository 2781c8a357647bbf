// FileTable::Close: scratch slots stay open; other slots are freed.
#include "platform/dos.h"
#include "resfile/file_table.h"

int16_t FileTable::Close(int16_t slot) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (s->mode == ScratchMode) return 1;
  if (s->inXms == 1) return CloseXms(*s);
  int16_t result = dos::Close(s->dosHandle);
  s->dosHandle = -1;
  s->xmsHandle = NoXmsHandle;
  return result;
}
