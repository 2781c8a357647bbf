// flicmake: work spread over the processor's cores, and what every part of a run is given.
//
// One pool of threads serves every part of every run; it is started once and lives as long
// as the program, its threads with stacks of ThreadStackBytes. Work comes to it in two
// forms: a loop (ParallelFor), whose indices the caller and the pool's threads take until
// none are left, and tasks (Tasks), which run while their caller goes on. An idle thread
// takes a loop's indices first (its caller waits for them), then tasks. A thread that has
// nothing to do spins for a moment before it sleeps, so that a loop that follows another
// soon (one for every frame of a fit) finds it awake.
#ifndef LIB_FLICMAKE_PARALLEL_H
#define LIB_FLICMAKE_PARALLEL_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

#include "lib/flicmake/flicmake.h"

namespace flicmake {

// What every part of a run is given: the threads it may use (at least 1) and where its
// progress goes (progress.h's Phase reports there; null: nowhere).
struct Work {
  unsigned threads = 1;
  const ProgressCallback* progress = nullptr;
};

// The cores this process may run on (its CPU affinity, so `taskset -c 0,1` gives 2).
unsigned UsableCores();

// The stack of each of the pool's threads: the work handed to them keeps its data on the
// heap, and an address-space limit (ulimit -v) counts every thread's stack whole.
constexpr size_t ThreadStackBytes = size_t{1} << 20;

namespace detail {
// work(i) for every i below n on up to threads threads of the pool, the caller's among
// them.
void RunParallel(size_t n, unsigned threads, const std::function<void(size_t)>& work);
bool InsideParallel();
}  // namespace detail

// Calls task(i) for every i below n, on up to threads threads at once, and returns when
// all calls have returned. Each i is handed out once, in increasing order. An exception
// thrown by a call is thrown again here once the others have ended (the indices not yet
// handed out are left out). A call from inside such work, or from a task, runs its own
// work on its thread alone.
template <class Task>
void ParallelFor(unsigned threads, size_t n, Task task) {
  if (threads > n) threads = static_cast<unsigned>(n);
  if (threads <= 1 || detail::InsideParallel()) {
    for (size_t i = 0; i < n; ++i) task(i);
    return;
  }
  detail::RunParallel(n, threads, std::function<void(size_t)>(std::ref(task)));
}

// Tasks that run on the pool's threads while the caller goes on, on threads - 1 of them at
// once. With one thread (or from inside other work) each runs at once, in the caller's
// thread, before Run returns. Run waits while most tasks are queued or running (so that
// what they hold stays bounded), and Wait until every task run has ended, the caller
// taking queued ones meanwhile; both throw again the first exception that a task threw
// (the tasks still queued then are left out). The destructor waits, and drops such an
// exception.
class Tasks {
 public:
  explicit Tasks(unsigned threads, size_t most = SIZE_MAX);
  ~Tasks();
  Tasks(const Tasks&) = delete;
  Tasks& operator=(const Tasks&) = delete;

  void Run(std::function<void()> task);
  void Wait();

  // (the pool's part)
  struct State;

 private:
  State* state_;
};

}  // namespace flicmake

#endif
