// The encoder's pool of threads (lib/flicmake/parallel.h), in-process: loops hand out every
// index once and give back a failure, tasks run beside their caller, bounded, and give back
// theirs; a loop is not held up by tasks that keep the pool's threads busy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/flicmake/parallel.h"

namespace {

using flicmake::ParallelFor;
using flicmake::Tasks;

TEST(Parallel, LoopsHandOutEveryIndexOnceAndGiveBackAFailure) {
  for (unsigned threads : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> calls(1000);
    std::mutex lock;
    std::set<std::thread::id> ids;
    ParallelFor(threads, calls.size(), [&](size_t i) {
      ++calls[i];
      std::lock_guard<std::mutex> hold(lock);
      ids.insert(std::this_thread::get_id());
    });
    for (const auto& c : calls) ASSERT_EQ(c.load(), 1);
    EXPECT_LE(ids.size(), threads);
    // A failing index: the others end, the failure comes back, the pool still works.
    EXPECT_THROW(ParallelFor(threads, 100,
                             [&](size_t i) {
                               if (i == 17) throw std::runtime_error("index 17");
                             }),
                 std::runtime_error);
    std::atomic<int> after{0};
    ParallelFor(threads, 50, [&](size_t) { ++after; });
    EXPECT_EQ(after.load(), 50);
  }
  // A loop inside a loop runs on its own thread alone.
  std::atomic<int> inner{0};
  ParallelFor(4, 4, [&](size_t) {
    const std::thread::id outer = std::this_thread::get_id();
    ParallelFor(4, 10, [&](size_t) {
      EXPECT_EQ(std::this_thread::get_id(), outer);
      ++inner;
    });
  });
  EXPECT_EQ(inner.load(), 40);
}

TEST(Parallel, TasksRunBesideTheCallerBoundedAndGiveBackAFailure) {
  for (unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> ran{0}, pending{0}, mostPending{0};
    {
      Tasks tasks(threads, 3);
      for (int i = 0; i < 200; ++i) {
        const int now = ++pending;
        for (int seen = mostPending; now > seen && !mostPending.compare_exchange_weak(seen, now);) {
        }
        tasks.Run([&] {
          std::this_thread::sleep_for(std::chrono::microseconds(20));
          ++ran;
          --pending;
        });
      }
      tasks.Wait();
      EXPECT_EQ(ran.load(), 200);
    }
    EXPECT_LE(mostPending.load(), 3 + 1);  // (counted just before Run waits for room)
    // With one thread each runs at once, in order, in the caller's thread.
    if (threads == 1) {
      std::vector<int> order;
      Tasks tasks(1);
      for (int i = 0; i < 5; ++i) {
        tasks.Run([&, i] {
          EXPECT_EQ(order.size(), static_cast<size_t>(i));
          order.push_back(i);
        });
      }
      EXPECT_EQ(order.size(), 5u);
    }
    // A failure comes back from Wait (or from a Run after it), once: the tasks are then
    // theirs to run again. (How many tasks queued after the failing one were left out
    // depends on when the failure is seen, which a busy machine may delay.)
    std::atomic<int> later{0};
    Tasks failing(threads, 2);
    EXPECT_THROW(
        {
          failing.Run([] { throw std::runtime_error("the first task"); });
          for (int i = 0; i < 100; ++i) failing.Run([&] { ++later; });
          failing.Wait();
        },
        std::runtime_error);
    std::atomic<int> again{0};
    for (int i = 0; i < 10; ++i) failing.Run([&] { ++again; });
    EXPECT_NO_THROW(failing.Wait());
    EXPECT_EQ(again.load(), 10);
  }
}

// Tasks that keep every thread of the pool busy until the caller has finished a loop: the
// loop must end on the caller's thread without waiting for them.
TEST(Parallel, ALoopIsNotHeldUpByTasks) {
  std::atomic<bool> loopEnded{false}, gaveUp{false};
  Tasks tasks(4);
  for (int i = 0; i < 3; ++i) {
    tasks.Run([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!loopEnded && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (!loopEnded) gaveUp = true;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // (the tasks have begun)
  std::atomic<int> done{0};
  ParallelFor(4, 100, [&](size_t) { ++done; });
  loopEnded = true;
  tasks.Wait();
  EXPECT_EQ(done.load(), 100);
  EXPECT_FALSE(gaveUp.load()) << "the loop waited for the tasks to end";
}

}  // namespace
