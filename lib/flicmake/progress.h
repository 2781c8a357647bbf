// flicmake: the progress line. While stderr is a terminal (and --quiet is not given) one
// line there shows the phase, the frames done of the total and the time left; it is
// rewritten in place at most ten times a second and cleared when the phase ends.
#ifndef LIB_FLICMAKE_PROGRESS_H
#define LIB_FLICMAKE_PROGRESS_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace flicmake {

class Progress {
 public:
  // Whether a line is shown at all: stderr is a terminal and quiet is false.
  static void Enable(bool quiet);

  // Starts a phase of total steps ("frames" by default) named like "reading".
  Progress(const std::string& phase, size_t total, const char* unit = "frames");
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One step more done (from any thread).
  void Step(size_t steps = 1);
  // The phase has found steps more to do than it first knew of.
  void Extend(size_t steps);

 private:
  void Show(bool force);

  std::string phase_;
  const char* unit_;
  std::atomic<size_t> done_{0};
  std::atomic<size_t> total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_;
  std::mutex lock_;
};

}  // namespace flicmake

#endif
