// Construction of the table and the slot-number check shared by the slot operations.
#include "resfile/file_table.h"

FileTable::FileTable() {
  for (FileSlot& s : slots) {
    s.xmsHandle = NoXmsHandle;
    s.dosHandle = -1;
  }
  xmsPresent = 0;
}

FileSlot* FileTable::Occupied(int16_t slot) {
  if (slot < 0 || slot >= SlotCount) return nullptr;
  FileSlot& s = slots[slot];
  return IsFree(s) ? nullptr : &s;
}
