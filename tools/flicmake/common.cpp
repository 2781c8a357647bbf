/*
 * Words counts, flattens RGBA pixels onto a background colour, and settles how many threads to
 * use: the number set, or else the cores this process may run on.
 */
#include "common.h"

#include <sched.h>

#include <thread>

#include "lib/flicinspect/flicinspect.h"
#include "parallel.h"

namespace flicmake {

std::string Grouped(uint64_t n) { return flicinspect::Grouped(n); }

std::string Count(uint64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

void Flatten(const uint8_t* rgba, size_t pixels, const uint8_t background[3], uint8_t* rgb) {
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t a = rgba[4 * i + 3];
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = Over(rgba[4 * i + c], a, background[c]);
  }
}

namespace {
// 0 means no number is set; SetThreads(0) returns to the core count.
unsigned threads = 0;
}

// The affinity mask comes first, as it may allow fewer cores than the machine has. The result is
// at least 1, even when hardware_concurrency returns 0 for unknown.
unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

unsigned Threads() { return threads != 0 ? threads : UsableCores(); }
void SetThreads(unsigned n) { threads = n; }

}  // namespace flicmake
