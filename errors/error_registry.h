// The program's table of error codes and their handlers.
//
// Code that meets a failure it cannot recover from raises a code: when the code's first
// entry has a handler, the handler runs and the raiser carries on; when it has none, the
// program ends with the code as its exit status (low 8 bits), after the teardown of the
// program-wide objects.
#ifndef ERRORS_ERROR_REGISTRY_H
#define ERRORS_ERROR_REGISTRY_H

#include <stdint.h>

// A handler takes no arguments; whatever it returns is ignored. Null means no handler.
typedef void (*ErrorHandler)();

constexpr int16_t RegistryCapacity = 1000;

// The codes registered at construction. The file table raises ExtendedMemoryError when a
// move, a free, a load, a deletion or a buffer of extended memory or of a scratch file
// fails, and SpillBufferError when a write cannot allocate the buffer of its move to
// disk; code 2 is registered and never raised.
constexpr int16_t SpillBufferError = 1;
constexpr int16_t UnusedError = 2;
constexpr int16_t ExtendedMemoryError = 3;

class ErrorRegistry {
 public:
  // Registers codes 1, 2 and 3, in that order, each without a handler.
  ErrorRegistry();
  // Releases nothing and leaves the table as it is, so raises made while the file table
  // is torn down still find their entries.
  ~ErrorRegistry() {}

  // Index of the new entry (the count before the call), or -1 when the table is full.
  int16_t Add(int16_t code, ErrorHandler handler);
  // 1 when the code is registered (its first entry's handler is replaced), else -1.
  int16_t SetHandler(int16_t code, ErrorHandler handler);
  // The first entry's handler; null when the code is not registered or has none.
  ErrorHandler GetHandler(int16_t code) const;
  // The new count when the first entry with the code was removed, else -1.
  int16_t Remove(int16_t code);
  // -1 after the handler has returned, and -1 when the code is not registered. Does not
  // return when the first entry with the code has no handler: the program ends.
  int16_t Raise(int16_t code);

  int16_t count;
  ErrorHandler handlers[RegistryCapacity];
  int16_t codes[RegistryCapacity];

 private:
  // Index of the first entry with the code, or -1.
  int16_t Find(int16_t code) const;
};

// The program's one registry; valid from the program's start to its end.
ErrorRegistry& Registry();

// Ends the program: the program-wide objects are torn down (the file table first, then
// the registry, each once), then DOS ends the program with the low 8 bits of status.
// The registry calls this when a raised code has no handler. A raise during the file
// table's teardown comes back here: the guard in player/program.cpp lets it finish only
// the steps not yet begun, so nothing runs twice.
[[noreturn]] void EndProgram(int16_t status);

#endif
