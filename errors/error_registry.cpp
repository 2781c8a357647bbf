/*
 * Keeps codes and handlers in parallel arrays, the first count entries in use, in order of
 * registration. Add accepts duplicates; the other operations go through Find's scan from the
 * front, so the earliest entry wins.
 */
#include "errors/error_registry.h"

ErrorRegistry::ErrorRegistry() : count(0) {
  Add(SpillBufferError, nullptr);
  Add(UnusedError, nullptr);
  Add(ExtendedMemoryError, nullptr);
}

int16_t ErrorRegistry::Find(int16_t code) const {
  for (int16_t i = 0; i < count; ++i) {
    if (codes[i] == code) return i;
  }
  return -1;
}

int16_t ErrorRegistry::Add(int16_t code, ErrorHandler handler) {
  if (count == RegistryCapacity) return -1;
  handlers[count] = handler;
  codes[count] = code;
  return count++;
}

int16_t ErrorRegistry::SetHandler(int16_t code, ErrorHandler handler) {
  int16_t i = Find(code);
  if (i < 0) return -1;
  handlers[i] = handler;
  return 1;
}

ErrorHandler ErrorRegistry::GetHandler(int16_t code) const {
  int16_t i = Find(code);
  return i < 0 ? nullptr : handlers[i];
}

int16_t ErrorRegistry::Remove(int16_t code) {
  int16_t i = Find(code);
  if (i < 0) return -1;
  // Both arrays shift together, keeping the order: removing 2 from 1, 2, 3 leaves 1, 3.
  for (int16_t j = i; j + 1 < count; ++j) {
    handlers[j] = handlers[j + 1];
    codes[j] = codes[j + 1];
  }
  return --count;
}

int16_t ErrorRegistry::Raise(int16_t code) {
  int16_t i = Find(code);
  if (i < 0) return -1;
  // EndProgram never returns, so the call below cannot meet a null handler.
  if (handlers[i] == nullptr) EndProgram(codes[i]);
  handlers[i]();
  return -1;
}
