// The resource file table: 50 open files addressed by slot number.
//
// A slot's contents come from a DOS file handle (a disk-backed slot) or from a block of
// XMS extended memory (an XMS-backed slot). Results follow one convention: -1 for a
// failed operation, otherwise a count, a position, a slot number, or 0/1 as stated.
#ifndef RESFILE_FILE_TABLE_H
#define RESFILE_FILE_TABLE_H

#include <stdint.h>

#include "platform/dos.h"
#include "platform/far.h"
#include "resfile/xms_move_block.h"

constexpr int16_t SlotCount = 50;
constexpr uint16_t NameCapacity = 256;  // name bytes including the terminating NUL

// The open-mode word: the DOS open service's flag word (dos::ModeReadOnly ... ModeBinary),
// handed to it unchanged, or the whole value ScratchMode, which is never handed on.
constexpr int16_t ScratchMode = 8;

// The words the program opens files with.
constexpr int16_t ReadOnlyBinary = static_cast<int16_t>(dos::ModeBinary | dos::ModeReadOnly);
constexpr uint16_t ReadWriteBinary = dos::ModeBinary | dos::ModeReadWrite;  // no truncation
constexpr uint16_t CreateReadWriteBinary =
    dos::ModeBinary | dos::ModeCreate | dos::ModeReadWrite;  // created when missing

// True for a mode whose access is read-only: such a file is held in extended memory
// when it can be, and is never written.
inline bool IsReadOnlyMode(int16_t mode) {
  return (static_cast<uint16_t>(mode) & dos::ModeAccessBits) == dos::ModeReadOnly;
}

constexpr uint16_t NoXmsHandle = 0xFFFF;

struct FileSlot {
  int16_t inXms;       // 1: contents served from xmsHandle's block
  int32_t position;    // next byte read or written (XMS-backed only)
  int32_t length;      // bytes held (XMS-backed only)
  uint16_t xmsHandle;  // NoXmsHandle when none
  int16_t dosHandle;   // -1 when none
  int16_t mode;        // the open-mode word given to Open; ScratchMode for a scratch file
  char name[NameCapacity];
};

class FileTable {
 public:
  // Every slot free, no XMS driver known. The one table lives in zero-filled static
  // storage; only the two handles of each slot and xmsPresent are set here.
  FileTable();
  // The end of the program's files: files still held in extended memory lose their
  // blocks and are closed; then scratch files lose their blocks and their disk files,
  // where a failure raises ExtendedMemoryError and leaves the slots after it as they are.
  ~FileTable();

  // Slot number 0-49, or -1 (all slots occupied, the open failed, or the name does not
  // fit NameCapacity). A scratch file of the same name, in any letter case, is found
  // again and rewound.
  int16_t Open(FarPtr name, int16_t mode);
  // Disk-backed: the DOS close's 0 or -1, the slot is free either way. Scratch: 1, the
  // slot stays open. -1 for a slot number that is out of range or free.
  int16_t Close(int16_t slot);
  // New position from the start, or -1. Origin 0: start, 1: current, 2: end.
  int32_t Seek(int16_t slot, int32_t offset, int16_t origin);
  // Bytes delivered (0 at the end of a disk file), or -1. A count of 0 or 65535 on a
  // disk-backed slot delivers nothing and gives 0.
  int16_t Read(int16_t slot, FarPtr buffer, uint16_t count);
  // Length in bytes, or -1; the position is unchanged.
  int32_t Length(int16_t slot);
  // Writes count bytes at the slot's position. The count on success (for an XMS-backed
  // slot; a count of 65535 then reads as -1), the DOS write's count for a disk-backed
  // slot, -1 on refusal or failure. A scratch file that outgrows extended memory moves
  // to disk.
  int16_t Write(int16_t slot, FarPtr buffer, uint16_t count);

  // The XMS driver layer: one call per driver function. None of them raises an error;
  // each records the driver's BL in xmsError (except DetectXms and XmsVersion).
  int16_t DetectXms();           // 1 when a driver is installed, else 0
  void XmsVersion(FarPtr info);  // fills an XmsVersionInfo
  int16_t XmsQueryFree(uint16_t& largestKb, uint16_t& totalKb);  // 1, or -1 without a driver
  uint16_t XmsAllocate(uint16_t kb);  // handle, or 0 without a driver or when refused
  int16_t XmsReallocate(uint16_t handle, uint16_t kb);  // 1 or -1
  int16_t XmsFree(uint16_t handle);                     // 1 or -1
  int16_t XmsMove(FarPtr moveBlock);                    // 1 or -1
  uint32_t XmsLock(uint16_t handle);                    // linear address, or 0
  int16_t XmsUnlock(uint16_t handle);                   // 1 or -1
  int16_t XmsHandleInfo(uint16_t handle, uint8_t& lockCount, uint8_t& freeHandles);  // 1 or -1

  uint8_t xmsError;
  int16_t xmsPresent;
  uint32_t xmsEntry;  // segment:offset of the XMS driver's entry point
  FileSlot slots[SlotCount];

 private:
  // The slot for a slot number given to an operation, or null when it is out of range or
  // free; such a number is refused with -1 and nothing is touched.
  FileSlot* Occupied(int16_t slot);

  // The extended-memory side of the slot operations (xms_slots.cpp).
  int16_t OpenScratch(int16_t slot, const char* name);
  int16_t LoadIntoXms(int16_t slot);
  void ReleaseFailedLoad(FileSlot& s);
  int32_t SeekXms(FileSlot& s, int32_t offset, int16_t origin);
  int16_t ReadXms(FileSlot& s, FarPtr buffer, uint16_t count);
  int16_t CloseXms(FileSlot& s);
  // Writing into a scratch file's block, and its move to disk (write.cpp).
  int16_t WriteXms(int16_t slot, FileSlot& s, FarPtr buffer, uint16_t count);
  int16_t SpillToDisk(FileSlot& s);
  // One move between a far buffer and the slot's block at offset, in either direction.
  int16_t MoveFromBlock(const FileSlot& s, uint32_t offset, FarPtr to, uint32_t length);
  int16_t MoveToBlock(const FileSlot& s, uint32_t offset, FarPtr from, uint32_t length);
  // One driver call: AH = function, the driver's BL stored in xmsError.
  void CallDriver(uint8_t function, uint16_t& ax, uint16_t& bx, uint16_t& dx, FarPtr dsSi);
};

// True when the slot holds neither a DOS file nor an XMS block.
inline bool IsFree(const FileSlot& s) { return s.xmsHandle == NoXmsHandle && s.dosHandle == -1; }

// The program's one file table; valid from the program's start to its end
// (player/program.cpp makes it).
FileTable& Files();

#endif
