// Fault injection for tests: makes chosen calls of the host's platform services fail, so
// that the failure paths of the file table and the player can be driven on purpose.
//
// It exists only in the test build of the host platform (platform_host_test, compiled
// with VGA_FAULT_INJECTION): there each service asks Hit() once per call. In the build
// the player ships with (platform_host) Hit() is a constant false, the calls fold away,
// and neither the functions below nor VGA_FAULT exist.
//
// A test arms a point in-process with FailCall or FailAll; a whole-program test runs a
// program linked with the test build and sets the environment variable VGA_FAULT:
//
//   VGA_FAULT="move:3,free:1"   the 3rd XMS move and the 1st XMS free fail
//   VGA_FAULT="reallocate:all"  every XMS reallocation fails
//
// Entries are point:N (the N-th call fails, counted from the program's start) or
// point:all, separated by commas. Points: allocate, reallocate, move, free (XMS driver
// functions 09h, 0Fh, 0Bh, 0Ah), delete (dos::Delete), faralloc (platform::FarAlloc),
// read (dos::Read).
// The variable is read once, at the first use of any call below; an entry that cannot
// be read is reported on stderr and ignored.
//
// What a failure looks like:
//   XmsAllocate, XmsReallocate  AX = 0, BL = A0h (no extended memory left); nothing changes
//   XmsMove                     AX = 0, BL = A7h (invalid length); nothing is copied
//   XmsFree                     AX = 0, BL = A2h (invalid handle); the block stays
//   FileDelete                  dos::Delete returns false; the file stays
//   FarAlloc                    platform::FarAlloc returns FarNull()
//   FileRead                    dos::Read returns -1; nothing is read, the position stays
#ifndef PLATFORM_HOSTED_FAULT_INJECTION_H
#define PLATFORM_HOSTED_FAULT_INJECTION_H

#include <stdint.h>

namespace fault {

enum class Point { XmsAllocate, XmsReallocate, XmsMove, XmsFree, FileDelete, FarAlloc, FileRead };

#ifdef VGA_FAULT_INJECTION

// The n-th call of p from now fails (1 = the next one), once; 0 disarms it.
void FailCall(Point p, uint32_t n);

// While on, every call of p fails.
void FailAll(Point p, bool on);

// Disarms every point and sets every count of calls to 0 (VGA_FAULT is not read again).
void Reset();

// Calls of p since the start or the last Reset, failed ones included.
uint32_t Calls(Point p);

// Called once by each service at the start of every call: true when this call is to fail.
bool Hit(Point p);

#else

constexpr bool Hit(Point) { return false; }

#endif

}  // namespace fault

#endif
