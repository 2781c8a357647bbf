/*
 * Keeps a phase's counts and reports them; steps and the end are reported under the lock, so the
 * callback must not step or extend the same phase.
 */
#include "lib/flicmake/progress.h"

#include <utility>

namespace flicmake {

Phase::Phase(const Work& work, std::string name, size_t total, const char* unit)
    : callback_(work.progress != nullptr && *work.progress ? work.progress : nullptr) {
  progress_.phase = std::move(name);
  progress_.unit = unit;
  progress_.total = total;
  if (callback_ != nullptr) (*callback_)(progress_);
}

Phase::~Phase() {
  if (callback_ == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  progress_.ended = true;
  (*callback_)(progress_);
}

void Phase::Step(size_t steps) {
  if (callback_ == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  progress_.done += steps;
  // Steps beyond a known total raise it: 3 more after 9 of 10 report 12 of 12.
  if (progress_.total != 0 && progress_.done > progress_.total) progress_.total = progress_.done;
  (*callback_)(progress_);
}

// Makes no report itself; the next one carries the new total.
void Phase::Extend(size_t steps) {
  if (callback_ == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  progress_.total += steps;
}

}  // namespace flicmake
