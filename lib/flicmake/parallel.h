// flicmake: work spread over the processor's cores, and what every part of a run is given.
#ifndef LIB_FLICMAKE_PARALLEL_H
#define LIB_FLICMAKE_PARALLEL_H

#include <cstddef>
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

namespace detail {
// work(i) for every i below n on up to threads threads of one pool that lives as long as
// the program (threads are started once, not for every call).
void RunParallel(size_t n, unsigned threads, const std::function<void(size_t)>& work);
bool InsideParallel();
}  // namespace detail

// Calls task(i) for every i below n, on up to threads threads at once, and returns when
// all calls have returned. Each i is handed out once, in increasing order. An exception
// thrown by a call is thrown again here once the others have ended. A call from inside
// such work runs its own work on its thread alone.
template <class Task>
void ParallelFor(unsigned threads, size_t n, Task task) {
  if (threads > n) threads = static_cast<unsigned>(n);
  if (threads <= 1 || detail::InsideParallel()) {
    for (size_t i = 0; i < n; ++i) task(i);
    return;
  }
  detail::RunParallel(n, threads, std::function<void(size_t)>(std::ref(task)));
}

}  // namespace flicmake

#endif
