// Moves between conventional memory and a slot's block, one XmsMoveBlock on the stack each.
#include "resfile/file_table.h"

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
