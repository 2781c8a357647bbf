// DOS services (INT 21h) that the core calls, with what the callers rely on.
//
// Handles are small signed 16-bit numbers; -1 reports a failure. File names are
// NUL-terminated near strings; the host port also takes '\' as the path separator
// and, when a name does not exist as written, matches each path component without
// regard to letter case, as a DOS disk copied to a case-sensitive file system needs.
// Opens and reads are binary: no byte is translated.
#ifndef PLATFORM_DOS_H
#define PLATFORM_DOS_H

#include <stdint.h>

#include "platform/far.h"

namespace dos {

// The flag word of Open, as the program encodes it (FileTable::Open hands its open-mode
// word on unchanged): the access in the low four bits, and two flags.
constexpr uint16_t ModeReadOnly = 0x0001;
constexpr uint16_t ModeWriteOnly = 0x0002;
constexpr uint16_t ModeReadWrite = 0x0004;
constexpr uint16_t ModeAccessBits = 0x000F;
constexpr uint16_t ModeCreate = 0x0100;  // create the file when it is missing
constexpr uint16_t ModeBinary = 0x8000;  // no text translation (every open is binary here)

// Origins of Seek.
constexpr int16_t SeekFromStart = 0;
constexpr int16_t SeekFromCurrent = 1;
constexpr int16_t SeekFromEnd = 2;

// Handles a program has, the five of the standard devices included. DOS gives a program
// 20; the DOS start-up raises that to this (67h), so that each of the file table's 50
// slots can hold a file besides the program's own few, and the host refuses an open
// beyond it as DOS does. (How many files all programs together may open is DOS's
// FILES= setting; DOSBox's own DOS allows well over this.)
constexpr uint16_t ProcessHandles = 64;

// Open a file (3Dh) with the access given by the low bits of mode (ModeReadOnly,
// ModeWriteOnly, ModeReadWrite; anything else opens for reading). With ModeCreate a
// missing file is created (3Ch) as an ordinary readable and writable file; an existing
// file is never truncated. Only ordinary files open: a folder or a device is refused, and
// so is a name when ProcessHandles handles are open. Returns the handle, or -1.
int16_t Open(const char* name, uint16_t mode);

// Read (3Fh) up to count bytes at the file position into buf. Returns the count
// delivered (fewer near the end, 0 at the end) or -1; the position advances by it.
// A count of 0 or 65535 reads nothing and gives 0.
int16_t Read(int16_t handle, FarPtr buf, uint16_t count);

// Write (40h) count bytes from buf at the file position. Returns the count written
// (fewer when the disk is full) or -1. A count of 0 or 65535 writes nothing and gives 0.
int16_t Write(int16_t handle, FarPtr buf, uint16_t count);

// Cut the file at its position, so that the position becomes its length (40h with a
// count of 0, the one case in which that service writes nothing but changes the file).
// 0, or -1.
int16_t Truncate(int16_t handle);

// Move the file position (42h) by a signed 32-bit offset from SeekFromStart,
// SeekFromCurrent or SeekFromEnd. Returns the new position from the start, or -1; a position
// before the start of the file is refused with -1.
int32_t Seek(int16_t handle, int32_t offset, int16_t origin);

// The file's length in bytes (42h to the end and back); the position is unchanged. -1 on failure.
int32_t FileLength(int16_t handle);

// Close (3Eh): 0, or -1.
int16_t Close(int16_t handle);

// Delete a file (41h): true on success.
bool Delete(const char* name);

// The time of day (2Ch), local time.
struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
};
// The host port may wait here until the reading can have changed (handling its window
// meanwhile), so that a caller polling the clock does not keep a CPU busy.
TimeOfDay GetTime();

// Read a key without echo (07h): waits until a key is available and takes one character.
uint8_t ReadKey();

// End the program with an exit status (4Ch); DOS keeps the low 8 bits.
[[noreturn]] void Terminate(uint8_t status);

}  // namespace dos

#endif
