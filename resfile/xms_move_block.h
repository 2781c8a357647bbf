// The XMS move structure: 16 bytes, little-endian, no gaps. Handle 0 stands for
// conventional memory, whose offset is then a real-mode segment:offset (segment high).
#ifndef RESFILE_XMS_MOVE_BLOCK_H
#define RESFILE_XMS_MOVE_BLOCK_H

#include <stdint.h>

struct __attribute__((packed)) XmsMoveBlock {
  uint32_t length;  // bytes to copy; even
  uint16_t sourceHandle;
  uint32_t sourceOffset;
  uint16_t destinationHandle;
  uint32_t destinationOffset;
};
static_assert(sizeof(XmsMoveBlock) == 16, "XmsMoveBlock must be 16 bytes without gaps");

struct XmsVersionInfo {
  uint16_t version;   // BCD, major version in the high byte
  uint16_t revision;  // the driver's internal revision
  uint8_t hmaPresent;
};

#endif
