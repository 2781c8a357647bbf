#include "lib/flicmake/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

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

struct Tasks::State {
  unsigned limit = 1;      // tasks at most on the pool's threads at once
  size_t most = SIZE_MAX;  // tasks at most queued or running
  bool serial = false;     // each task runs at once in the caller's thread
  // (under the pool's lock)
  unsigned running = 0;
  size_t pending = 0;  // queued or running
  bool waiting = false;
  std::exception_ptr failure;
};

namespace detail {

namespace {

thread_local bool inside = false;

// How long a thread spins for something new before it sleeps.
constexpr auto SpinTime = std::chrono::microseconds(50);

// Spins until done() or SpinTime has passed; done()'s last answer.
template <class Done>
bool Spin(Done done) {
  const auto until = std::chrono::steady_clock::now() + SpinTime;
  for (;;) {
    for (int step = 0; step < 64; ++step) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

class Pool {
 public:
  void Loop(size_t n, unsigned threads, const std::function<void(size_t)>& work) {
    Job job;
    job.work = &work;
    job.n = n;
    job.limit = threads;
    job.active = 1;  // the caller
    {
      std::lock_guard<std::mutex> hold(lock_);
      Grow(threads - 1);
      loop_ = &job;
      Publish();
    }
    const bool was = inside;
    inside = true;
    Take(job);
    inside = was;
    std::unique_lock<std::mutex> hold(lock_);
    if (loop_ == &job) loop_ = nullptr;
    --job.active;
    if (job.active.load() > 0) {
      hold.unlock();
      Spin([&] { return job.active.load() == 0; });
      hold.lock();  // (also waits for the last to leave, who holds it)
      job.sleeping = true;
      done_.wait(hold, [&] { return job.active.load() == 0; });
    }
    if (job.failure) std::rethrow_exception(job.failure);
  }

  // Queues task once fewer than group->most of the group's are pending (false: a task of
  // the group has failed, and the others are left out).
  bool Submit(Tasks::State* group, std::function<void()> task) {
    std::unique_lock<std::mutex> hold(lock_);
    Grow(group->limit);
    WaitFor(hold, group, group->most - 1);
    if (group->failure) return false;
    tasks_.emplace_back(group, std::move(task));
    ++group->pending;
    Publish();
    return true;
  }

  // Waits for the tasks of group, running queued ones meanwhile.
  void Wait(Tasks::State* group) {
    std::unique_lock<std::mutex> hold(lock_);
    WaitFor(hold, group, 0);
  }

 private:
  struct Job {
    const std::function<void(size_t)>* work = nullptr;
    size_t n = 0;
    unsigned limit = 1;
    std::atomic<size_t> next{0};
    std::atomic<unsigned> active{0};  // threads taking its indices (changed under the lock)
    bool sleeping = false;            // (under the lock) its caller waits for done_
    std::exception_ptr failure;       // (under the lock)
  };

  // Until at most pending of group's tasks are pending (or one has failed), running queued
  // ones meanwhile.
  void WaitFor(std::unique_lock<std::mutex>& hold, Tasks::State* group, size_t pending) {
    while (group->pending > pending && !(pending > 0 && group->failure)) {
      if (RunTask(hold, group)) continue;
      group->waiting = true;
      done_.wait(hold);
      group->waiting = false;
    }
  }

  // Something new to do: spinning threads see it, sleeping ones are woken. (Under the
  // lock.)
  void Publish() {
    epoch_.fetch_add(1);
    if (sleepers_ > 0) wake_.notify_all();
  }

  // At least count threads in the pool. One that cannot be started (no memory for its
  // stack) is done without: the work goes on on those there are. (Under the lock.)
  void Grow(unsigned count) {
    while (threads_ < count) {
      pthread_attr_t attr;
      if (pthread_attr_init(&attr) != 0) return;
      pthread_attr_setstacksize(&attr, ThreadStackBytes);
      pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
      pthread_t thread;
      const int failed = pthread_create(
          &thread, &attr,
          [](void* pool) -> void* {
            static_cast<Pool*>(pool)->Serve();
            return nullptr;
          },
          this);
      pthread_attr_destroy(&attr);
      if (failed != 0) return;
      ++threads_;
    }
  }

  // Indices of the job until none are left.
  void Take(Job& job) {
    for (size_t i; (i = job.next.fetch_add(1)) < job.n;) {
      try {
        (*job.work)(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!job.failure) job.failure = std::current_exception();
        job.next = job.n;
      }
    }
  }

  // Runs a queued task (of group, or of any group when null) that its group's limit lets
  // run, with the lock released meanwhile; false when there is none.
  bool RunTask(std::unique_lock<std::mutex>& hold, Tasks::State* group) {
    for (auto t = tasks_.begin(); t != tasks_.end(); ++t) {
      Tasks::State* g = t->first;
      if ((group != nullptr && g != group) || (group == nullptr && g->running >= g->limit)) {
        continue;
      }
      std::function<void()> task = std::move(t->second);
      tasks_.erase(t);
      ++g->running;
      hold.unlock();
      std::exception_ptr failure;
      try {
        task();
      } catch (...) {
        failure = std::current_exception();
      }
      hold.lock();
      --g->running;
      --g->pending;
      if (failure && !g->failure) {
        g->failure = failure;
        // The group's tasks still queued are left out.
        for (auto q = tasks_.begin(); q != tasks_.end();) {
          if (q->first == g) {
            q = tasks_.erase(q);
            --g->pending;
          } else {
            ++q;
          }
        }
      }
      if (g->waiting) done_.notify_all();
      return true;
    }
    return false;
  }

  // A loop's indices, else a task; false when there is neither. (Under the lock.)
  bool Find(std::unique_lock<std::mutex>& hold) {
    Job* job = loop_;
    if (job != nullptr && job->next.load() < job->n && job->active.load() < job->limit) {
      ++job->active;
      hold.unlock();
      Take(*job);
      hold.lock();
      if (--job->active == 0 && job->sleeping) done_.notify_all();
      return true;
    }
    return RunTask(hold, nullptr);
  }

  void Serve() {
    inside = true;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      const uint64_t seen = epoch_.load();
      if (Find(hold)) continue;
      hold.unlock();
      Spin([&] { return epoch_.load() != seen; });
      hold.lock();
      while (epoch_.load() == seen) {
        ++sleepers_;
        wake_.wait(hold);
        --sleepers_;
      }
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::atomic<uint64_t> epoch_{0};  // (changed under the lock)
  unsigned threads_ = 0, sleepers_ = 0;
  Job* loop_ = nullptr;
  std::deque<std::pair<Tasks::State*, std::function<void()>>> tasks_;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: its threads outlive main
  return *pool;
}

}  // namespace

bool InsideParallel() { return inside; }

void RunParallel(size_t n, unsigned threads, const std::function<void(size_t)>& work) {
  static std::mutex one;  // one loop at a time
  std::lock_guard<std::mutex> hold(one);
  ThePool().Loop(n, threads, work);
}

}  // namespace detail

Tasks::Tasks(unsigned threads, size_t most) : state_(new State) {
  state_->serial = threads <= 1 || detail::InsideParallel();
  state_->limit = threads > 1 ? threads - 1 : 1;
  state_->most = std::max<size_t>(1, most);
}

Tasks::~Tasks() {
  try {
    Wait();
  } catch (...) {
  }
  delete state_;
}

void Tasks::Run(std::function<void()> task) {
  if (!state_->serial) {
    if (!detail::ThePool().Submit(state_, std::move(task))) Wait();  // (throws the failure)
    return;
  }
  task();
}

void Tasks::Wait() {
  if (!state_->serial) detail::ThePool().Wait(state_);
  if (state_->failure) {
    std::exception_ptr failure = std::move(state_->failure);
    state_->failure = nullptr;
    std::rethrow_exception(failure);
  }
}

}  // namespace flicmake
