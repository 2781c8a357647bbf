// flicmake: the progress of a phase of the work, reported to the settings' callback
// (flicmake.h's Progress): when the phase begins, at every step and when it ends.
#ifndef LIB_FLICMAKE_PROGRESS_H
#define LIB_FLICMAKE_PROGRESS_H

#include <cstddef>
#include <mutex>
#include <string>

#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/parallel.h"

namespace flicmake {

class Phase {
 public:
  // Starts a phase of total steps ("frames" by default) named like "reading".
  Phase(const Work& work, std::string name, size_t total, const char* unit = "frames");
  ~Phase();  // reports the end
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;

  // Steps more done (from any thread).
  void Step(size_t steps = 1);
  // The phase has found steps more to do than it first knew of.
  void Extend(size_t steps);

 private:
  const ProgressCallback* callback_;
  std::mutex lock_;  // one report at a time, each with the counts as they are
  Progress progress_;
};

}  // namespace flicmake

#endif
