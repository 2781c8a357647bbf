// FileTable::Open: scratch files found again by name, the lowest free slot, the DOS open.
#include "platform/dos.h"
#include "resfile/file_table.h"

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Names compare equal when they differ only in the letter case of a-z.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

// Copies a NUL-terminated far name into out; false when it does not fit NameCapacity
// bytes. The name is not read beyond its terminator or beyond NameCapacity bytes.
bool CopyName(FarPtr name, char (&out)[NameCapacity]) {
  for (uint16_t i = 0; i < NameCapacity; ++i) {
    out[i] = static_cast<char>(FarGet8(FarAdd(name, i)));
    if (out[i] == '\0') return true;
  }
  return false;
}

}  // namespace

int16_t FileTable::Open(FarPtr farName, int16_t mode) {
  // The slot's name field holds at most 255 characters; a longer name is refused rather
  // than cut short or written past the field.
  char name[NameCapacity];
  if (!CopyName(farName, name)) return -1;

  for (int16_t i = 0; i < SlotCount; ++i) {
    FileSlot& s = slots[i];
    if (s.mode == ScratchMode && !IsFree(s) && SameName(s.name, name)) {
      if (s.inXms == 1) {
        s.position = 0;
      } else {
        dos::Seek(s.dosHandle, 0, 0);
      }
      return i;
    }
  }

  int16_t slot = -1;
  for (int16_t i = 0; i < SlotCount && slot < 0; ++i) {
    if (IsFree(slots[i])) slot = i;
  }
  if (slot < 0) return -1;

  if (mode == ScratchMode) return OpenScratch(slot, name);

  int16_t handle = dos::Open(name, static_cast<uint16_t>(mode));
  if (handle == -1) return -1;
  FileSlot& s = slots[slot];
  s.dosHandle = handle;
  s.inXms = 0;
  s.mode = mode;
  __builtin_memcpy(s.name, name, NameCapacity);

  if ((mode & 0x000F) == ModeReadOnly) return LoadIntoXms(slot);
  return slot;
}
