// flicmake: work spread over the processor's cores.
#ifndef LIB_FLICMAKE_PARALLEL_H
#define LIB_FLICMAKE_PARALLEL_H

#include <cstddef>
#include <functional>

namespace flicmake {

// The cores this process may run on (its CPU affinity, so `taskset -c 0,1` gives 2).
unsigned UsableCores();

// The number of threads the work uses: UsableCores() unless set (--jobs).
unsigned Threads();
void SetThreads(unsigned n);

namespace detail {
// work(i) for every i below n on up to threads threads of one pool that lives as long as
// the program (threads are started once, not for every call).
void RunParallel(size_t n, unsigned threads, const std::function<void(size_t)>& work);
bool InsideParallel();
}  // namespace detail

// Calls work(i) for every i below n, on up to Threads() threads at once (threads, when
// given), and returns when all calls have returned. Each i is handed out once, in
// increasing order. An exception thrown by a call is thrown again here once the others
// have ended. A call from inside such work runs its own work on its thread alone.
template <class Work>
void ParallelFor(size_t n, Work work, unsigned threads = 0) {
  if (threads == 0) threads = Threads();
  if (threads > n) threads = static_cast<unsigned>(n);
  if (threads <= 1 || detail::InsideParallel()) {
    for (size_t i = 0; i < n; ++i) work(i);
    return;
  }
  detail::RunParallel(n, threads, std::function<void(size_t)>(std::ref(work)));
}

}  // namespace flicmake

#endif
