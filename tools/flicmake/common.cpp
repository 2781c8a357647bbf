#include "common.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "files.h"
#include "lib/flicinspect/flicinspect.h"
#include "parallel.h"

namespace flicmake {

void Die(int status, const std::string& message) {
  RemoveTemporaryOutput();
  if (isatty(STDERR_FILENO) == 1) std::fputs("\r\033[K", stderr);  // over a progress line
  std::fprintf(stderr, "flicmake: %s\n", message.c_str());
  std::exit(status);
}

std::string Grouped(uint64_t n) { return flicinspect::Grouped(n); }

std::string Count(uint64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

namespace {
unsigned threads = 0;
}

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
