#include "lib/flicmake/parallel.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace flicmake {

unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

namespace detail {

namespace {

thread_local bool inside = false;

// Workers that wait for a job, take its indices until none are left, and wait again.
class Pool {
 public:
  void Run(size_t n, unsigned helpers, const std::function<void(size_t)>& work) {
    std::unique_lock<std::mutex> hold(lock_);
    while (workers_.size() < helpers) {
      const unsigned index = static_cast<unsigned>(workers_.size());
      workers_.emplace_back([this, index] { Serve(index); });
      workers_.back().detach();
    }
    work_ = &work;
    n_ = n;
    next_ = 0;
    helpers_ = helpers;
    busy_ = helpers;
    failure_ = nullptr;
    ++generation_;
    hold.unlock();
    wake_.notify_all();
    Take();
    hold.lock();
    done_.wait(hold, [this] { return busy_ == 0; });
    work_ = nullptr;
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Serve(unsigned index) {
    inside = true;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return generation_ != seen; });
      seen = generation_;
      if (index >= helpers_) continue;
      hold.unlock();
      Take();
      hold.lock();
      if (--busy_ == 0) done_.notify_all();
    }
  }

  // Indices of the job until none are left.
  void Take() {
    const bool was = inside;
    inside = true;
    for (size_t i; (i = next_.fetch_add(1)) < n_;) {
      try {
        (*work_)(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!failure_) failure_ = std::current_exception();
        next_ = n_;
      }
    }
    inside = was;
  }

  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  const std::function<void(size_t)>* work_ = nullptr;
  size_t n_ = 0;
  std::atomic<size_t> next_{0};
  unsigned helpers_ = 0, busy_ = 0;
  uint64_t generation_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

bool InsideParallel() { return inside; }

void RunParallel(size_t n, unsigned threads, const std::function<void(size_t)>& work) {
  static Pool* pool = new Pool;  // never destroyed: its threads outlive main
  static std::mutex one;         // one job at a time
  std::lock_guard<std::mutex> hold(one);
  pool->Run(n, threads - 1, work);
}

}  // namespace detail

}  // namespace flicmake
