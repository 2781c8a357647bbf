#include "lib/flicmake/progress.h"

#include <unistd.h>

#include <cstdio>

namespace flicmake {

namespace {
bool enabled = false;
}

void Progress::Enable(bool quiet) { enabled = !quiet && isatty(STDERR_FILENO) == 1; }

Progress::Progress(const std::string& phase, size_t total, const char* unit)
    : phase_(phase), unit_(unit), total_(total), start_(std::chrono::steady_clock::now()) {
  shown_ = start_;
  Show(true);
}

Progress::~Progress() {
  if (enabled) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
}

void Progress::Step(size_t steps) {
  done_ += steps;
  Show(false);
}

void Progress::Extend(size_t steps) { total_ += steps; }

void Progress::Show(bool force) {
  if (!enabled) return;
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  if (!hold.owns_lock()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - shown_ < std::chrono::milliseconds(100)) return;
  shown_ = now;
  const size_t done = done_, total = total_;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string left;
  if (done > 0 && total > done && seconds > 0.5) {
    const long rest = static_cast<long>(seconds * (total - done) / done + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, ", %ld:%02ld left", rest / 60, rest % 60);
    left = text;
  }
  if (total > 0) {
    std::fprintf(stderr, "\r\033[Kflicmake: %s, %zu of %zu %s%s", phase_.c_str(), done, total,
                 unit_, left.c_str());
  } else {
    std::fprintf(stderr, "\r\033[Kflicmake: %s, %zu %s", phase_.c_str(), done, unit_);
  }
  std::fflush(stderr);
}

}  // namespace flicmake
