// flicmake: work spread over the processor's cores.
#ifndef TOOLS_FLICMAKE_PARALLEL_H
#define TOOLS_FLICMAKE_PARALLEL_H

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace flicmake {

// The cores this process may run on (its CPU affinity, so `taskset -c 0,1` gives 2).
unsigned UsableCores();

// The number of threads the work uses: UsableCores() unless set (--jobs).
unsigned Threads();
void SetThreads(unsigned n);

// Calls work(i) for every i below n, on up to Threads() threads at once, and returns when
// all calls have returned. Each i is handed out once, in increasing order. An exception
// thrown by a call is thrown again here once the others have ended.
template <class Work>
void ParallelFor(size_t n, Work work, unsigned threads = 0) {
  if (threads == 0) threads = Threads();
  if (threads > n) threads = static_cast<unsigned>(n);
  if (threads <= 1) {
    for (size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&]() {
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
        next = n;
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace flicmake

#endif
