// FNV-1a, 64 bits: the hash that flicdump and the display capture print for pictures
// and palettes, as 16 lowercase hex digits.
#ifndef PLATFORM_HOSTED_FNV1A_H
#define PLATFORM_HOSTED_FNV1A_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline uint64_t Fnv1a64(const uint8_t* data, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

inline std::string HashHex(uint64_t h) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

#endif
