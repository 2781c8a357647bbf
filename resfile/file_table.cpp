// The table and its disk paths: construction and teardown, the slot-number check, and
// Open, Close, Seek, Read and Length, each handing an XMS-backed slot to xms_slots.cpp.
#include "resfile/file_table.h"

#include "errors/error_registry.h"
#include "platform/dos.h"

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

FileTable::FileTable() {
  for (FileSlot& s : slots) {
    s.xmsHandle = NoXmsHandle;
    s.dosHandle = -1;
  }
  xmsPresent = 0;
}

FileTable::~FileTable() {
  // A DOS XMS driver does not take a block back when the program that holds it ends, so
  // a file still loaded in extended memory (the program ended by a raise, between its
  // open and its close) would keep its block until the machine restarts. Such blocks
  // are freed first, and their files closed, with nothing raised: a failure here must
  // not keep the scratch files below from being deleted.
  for (FileSlot& s : slots) {
    if (IsFree(s) || s.mode == ScratchMode || s.inXms != 1) continue;
    XmsFree(s.xmsHandle);
    dos::Close(s.dosHandle);
    s.xmsHandle = NoXmsHandle;
    s.dosHandle = -1;
  }
  for (FileSlot& s : slots) {
    if (IsFree(s) || s.mode != ScratchMode) continue;
    if (s.inXms == 1) {
      if (XmsFree(s.xmsHandle) != 1) {
        Registry().Raise(ExtendedMemoryError);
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
        Registry().Raise(ExtendedMemoryError);
        return;
      }
    }
  }
}

FileSlot* FileTable::Occupied(int16_t slot) {
  if (slot < 0 || slot >= SlotCount) return nullptr;
  FileSlot& s = slots[slot];
  return IsFree(s) ? nullptr : &s;
}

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
        dos::Seek(s.dosHandle, 0, dos::SeekFromStart);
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

  if (IsReadOnlyMode(mode)) return LoadIntoXms(slot);
  return slot;
}

int16_t FileTable::Close(int16_t slot) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (s->mode == ScratchMode) return 1;  // stays open, with its contents, until the end
  if (s->inXms == 1) return CloseXms(*s);
  int16_t result = dos::Close(s->dosHandle);
  s->dosHandle = -1;
  s->xmsHandle = NoXmsHandle;
  return result;
}

int32_t FileTable::Seek(int16_t slot, int32_t offset, int16_t origin) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (s->inXms == 1) return SeekXms(*s, offset, origin);
  return dos::Seek(s->dosHandle, offset, origin);
}

int16_t FileTable::Read(int16_t slot, FarPtr buffer, uint16_t count) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (s->inXms == 1) return ReadXms(*s, buffer, count);
  return dos::Read(s->dosHandle, buffer, count);
}

int32_t FileTable::Length(int16_t slot) {
  FileSlot* s = Occupied(slot);
  if (s == nullptr) return -1;
  if (s->inXms == 1) return s->length;
  return dos::FileLength(s->dosHandle);
}
