// Scratch files: working files that live in an XMS block when one can be had and
// otherwise in a disk file of their name, deleted when the program ends.
#include "errors/error_registry.h"
#include "platform/dos.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {
constexpr uint16_t OpenExisting = 0x8004;  // binary, read and write, no truncation
constexpr uint16_t OpenOrCreate = 0x8104;  // the same, creating a missing file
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
    int16_t file = dos::Open(name, OpenExisting);
    if (file == -1) file = dos::Open(name, OpenOrCreate);
    if (file == -1) return -1;
    s.dosHandle = file;
    s.inXms = 0;
  }
  s.mode = ScratchMode;
  __builtin_memcpy(s.name, name, NameCapacity);
  return slot;
}

FileTable::~FileTable() {
  for (FileSlot& s : slots) {
    if (IsFree(s) || s.mode != ScratchMode) continue;
    if (s.inXms == 1) {
      if (XmsFree(s.xmsHandle) != 1) {
        Registry().Raise(3);
        return;
      }
      s.xmsHandle = NoXmsHandle;
      s.inXms = 0;
    }
    if (s.dosHandle != -1) {
      // DOS cannot delete a file that is still open: the handle is closed first.
      dos::Close(s.dosHandle);
      s.dosHandle = -1;
      if (!dos::Delete(s.name)) {
        Registry().Raise(3);
        return;
      }
    }
  }
}
