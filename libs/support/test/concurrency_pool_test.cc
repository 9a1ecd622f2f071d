#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "varlo/support/channel.h"
#include "varlo/support/work_stealing_pool.h"

namespace varlo::support {
namespace {

using namespace std::chrono_literals;
using Mode = WorkStealingPool::ShutdownMode;

TEST(WorkStealingPoolConcurrency, RunsEveryTaskSpawnedFromOutside) {
  constexpr int kTasks = 20000;
  std::atomic<int> ran{0};
  std::latch done(kTasks);
  WorkStealingPool pool(WorkStealingPool::Options{4});
  EXPECT_EQ(pool.worker_count(), 4u);
  EXPECT_FALSE(pool.on_worker_thread());
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(pool.spawn([&] {
      ran.fetch_add(1, std::memory_order_relaxed);
      done.count_down();
    }));
  }
  done.wait();
  EXPECT_EQ(ran.load(), kTasks);
}

TEST(WorkStealingPoolConcurrency, RunsTasksSpawnedByTasksRecursively) {
  // A binary tree of tasks, each spawned from inside its parent onto the parent's own queue.
  constexpr int kDepth = 13;
  std::atomic<int> ran{0};
  std::latch done((1 << (kDepth + 1)) - 1);
  WorkStealingPool pool(WorkStealingPool::Options{4});
  struct Node {
    static void run(WorkStealingPool& p, std::atomic<int>& ran, std::latch& done, int depth) {
      EXPECT_TRUE(p.on_worker_thread());
      ran.fetch_add(1, std::memory_order_relaxed);
      if (depth > 0) {
        for (int k = 0; k < 2; ++k) {
          EXPECT_TRUE(p.spawn([&p, &ran, &done, depth] { run(p, ran, done, depth - 1); }));
        }
      }
      done.count_down();
    }
  };
  ASSERT_TRUE(pool.spawn([&] { Node::run(pool, ran, done, kDepth); }));
  done.wait();
  EXPECT_EQ(ran.load(), (1 << (kDepth + 1)) - 1);
}

TEST(WorkStealingPoolConcurrency, IdleWorkersStealFromABlockedWorkersQueue) {
  // The parent pushes its children onto its own queue and then blocks until all of them run
  // at the same time as itself: that only happens if the other workers steal them.
  constexpr int kWorkers = 4;
  WorkStealingPool pool(WorkStealingPool::Options{kWorkers});
  std::latch together(kWorkers);
  std::mutex ids_mutex;
  std::set<std::thread::id> ids;
  std::latch done(kWorkers);
  auto body = [&] {
    {
      std::lock_guard<std::mutex> lock(ids_mutex);
      ids.insert(std::this_thread::get_id());
    }
    together.arrive_and_wait();
    done.count_down();
  };
  ASSERT_TRUE(pool.spawn([&] {
    for (int i = 0; i < kWorkers - 1; ++i) EXPECT_TRUE(pool.spawn(body));
    body();
  }));
  done.wait();
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kWorkers));
}

TEST(WorkStealingPoolConcurrency, ManyBlockingJobsRunAtOnce) {
  // Jobs that block (as a transform waiting for a macro does) must not keep the others queued
  // while workers are free.
  constexpr int kWorkers = 6;
  WorkStealingPool pool(WorkStealingPool::Options{kWorkers});
  std::latch all_started(kWorkers);
  std::latch done(kWorkers);
  for (int i = 0; i < kWorkers; ++i) {
    ASSERT_TRUE(pool.spawn([&] {
      all_started.arrive_and_wait();
      done.count_down();
    }));
  }
  done.wait();
}

TEST(WorkStealingPoolConcurrency, DrainingShutdownRunsQueuedWorkAndRefusesNewWork) {
  std::atomic<int> ran{0};
  auto gate = make_channel<int>();
  {
    WorkStealingPool pool(WorkStealingPool::Options{1});
    ASSERT_TRUE(pool.spawn([&, rx = std::move(gate.receiver)]() mutable {
      (void)rx.receive();
      ran.fetch_add(1);
    }));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(pool.spawn([&] { ran.fetch_add(1); }));
    std::thread opener([tx = gate.sender] {
      std::this_thread::sleep_for(10ms);
      (void)tx.send(1);
    });
    gate.sender = Sender<int>();
    pool.shutdown(Mode::Drain);
    EXPECT_EQ(ran.load(), 101);
    auto witness = std::make_shared<int>(0);
    EXPECT_FALSE(pool.spawn([witness] {}));
    EXPECT_EQ(witness.use_count(), 1);  // the refused task was destroyed, not kept
    opener.join();
  }
  EXPECT_EQ(ran.load(), 101);
}

TEST(WorkStealingPoolConcurrency, AbandoningShutdownDoesNotWaitForABlockedTask) {
  auto gate = make_channel<int>();
  auto finished = make_channel<int>();
  std::atomic<int> extra_ran{0};
  auto pool = std::make_unique<WorkStealingPool>(
      WorkStealingPool::Options{2, WorkStealingPool::ShutdownMode::Abandon});
  std::latch started(1);
  ASSERT_TRUE(
      pool->spawn([&started, rx = std::move(gate.receiver), done = finished.sender]() mutable {
        started.count_down();
        (void)rx.receive();  // blocks until the test lets go
        (void)done.send(1);
      }));
  started.wait();
  const auto before = std::chrono::steady_clock::now();
  pool.reset();  // must return although one worker is blocked
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_EQ(extra_ran.load(), 0);
  // Let the detached worker finish so it does not outlive the test's objects.
  ASSERT_TRUE(gate.sender.send(1));
  finished.sender = Sender<int>();
  EXPECT_EQ(finished.receiver.receive().value(), 1);
}

TEST(WorkStealingPoolConcurrency, AbandoningShutdownDropsQueuedTasksUnrun) {
  auto gate = make_channel<int>();
  auto finished = make_channel<int>();
  std::atomic<int> extra_ran{0};
  std::latch started(1);
  WorkStealingPool pool(WorkStealingPool::Options{1});
  ASSERT_TRUE(
      pool.spawn([&started, rx = std::move(gate.receiver), done = finished.sender]() mutable {
        started.count_down();
        (void)rx.receive();
        (void)done.send(1);
      }));
  started.wait();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.spawn([&] { extra_ran.fetch_add(1); }));
  pool.shutdown(Mode::Abandon);
  EXPECT_FALSE(pool.spawn([&] { extra_ran.fetch_add(1); }));
  ASSERT_TRUE(gate.sender.send(1));
  finished.sender = Sender<int>();
  EXPECT_EQ(finished.receiver.receive().value(), 1);
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(extra_ran.load(), 0);
}

TEST(WorkStealingPoolConcurrency, AThrowingTaskDoesNotStopItsWorker) {
  WorkStealingPool pool(WorkStealingPool::Options{1});
  std::latch done(1);
  ASSERT_TRUE(pool.spawn([] { throw std::runtime_error("escaped"); }));
  ASSERT_TRUE(pool.spawn([&] { done.count_down(); }));
  done.wait();
}

TEST(WorkStealingPoolConcurrency, GlobalPoolHasOneWorkerPerAvailableProcessor) {
  WorkStealingPool& pool = WorkStealingPool::global();
  EXPECT_EQ(&pool, &WorkStealingPool::global());
  EXPECT_EQ(pool.worker_count(), WorkStealingPool::available_processors());
  EXPECT_GE(WorkStealingPool::available_processors(), 1u);
  std::latch done(1);
  std::atomic<bool> on_worker{false};
  ASSERT_TRUE(pool.spawn([&] {
    on_worker = WorkStealingPool::global().on_worker_thread();
    done.count_down();
  }));
  done.wait();
  EXPECT_TRUE(on_worker.load());
}

// The macro bridge's pattern: many jobs on pool workers, each worker with one reply channel of
// its own kept for the thread's lifetime, every job asking one serving thread in turn and
// blocking for each answer.
TEST(WorkStealingPoolConcurrency, JobsWaitingOnPerWorkerReplyChannelsAllSettle) {
  struct Request {
    int job;
    int call;
    Sender<int> reply;
  };
  constexpr int kJobs = 64;
  constexpr int kCalls = 50;
  auto requests = make_channel<Request>();
  std::thread server([rx = std::move(requests.receiver)]() mutable {
    while (auto r = rx.receive()) ASSERT_TRUE(r->reply.send(r->job * 1000 + r->call));
  });
  std::atomic<int> wrong{0};
  std::latch settled(kJobs);
  {
    WorkStealingPool pool(WorkStealingPool::Options{4});
    for (int j = 0; j < kJobs; ++j) {
      ASSERT_TRUE(pool.spawn([j, &wrong, &settled, tx = requests.sender] {
        thread_local Channel<int> reply = make_channel<int>();
        for (int c = 0; c < kCalls; ++c) {
          if (!tx.send(Request{j, c, reply.sender})) wrong.fetch_add(1);
          auto answer = reply.receiver.receive();
          if (!answer || *answer != j * 1000 + c) wrong.fetch_add(1);
        }
        settled.count_down();
      }));
    }
    settled.wait();
  }
  requests.sender = Sender<Request>();
  server.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Waits (without asserting on time) until `done` holds; the suite's timeout catches a hang.
template <class F>
void eventually(F done) {
  while (!done()) std::this_thread::sleep_for(1ms);
}

TEST(WorkStealingPoolConcurrency, WorkersWaitingInBlockingRegionsDoNotStarveQueuedWork) {
  // Both workers wait for something only a later task provides: without extra threads for
  // the waiting ones this never finishes.
  WorkStealingPool pool(WorkStealingPool::Options{2});
  std::latch gate(1);
  std::latch both_waiting(2);
  std::latch done(2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pool.spawn([&] {
      WorkStealingPool::BlockingRegion waiting;
      both_waiting.count_down();
      gate.wait();
      done.count_down();
    }));
  }
  both_waiting.wait();
  ASSERT_TRUE(pool.spawn([&] { gate.count_down(); }));
  done.wait();
  EXPECT_GT(pool.thread_count(), 0u);
  eventually([&] { return pool.thread_count() == 2; });  // the idle extras retired
  EXPECT_EQ(pool.worker_count(), 2u);
}

TEST(WorkStealingPoolConcurrency, NestedWaitsGrowThePoolOnlyAsFarAsNeeded) {
  // A chain of tasks, each waiting for the next one it spawned: one thread per link.
  constexpr int kLinks = 12;
  WorkStealingPool pool(WorkStealingPool::Options{1});
  std::atomic<std::size_t> most{0};
  struct Link {
    static void run(WorkStealingPool& p, std::atomic<std::size_t>& most, int left) {
      most = std::max(most.load(), p.thread_count());
      if (left == 0) return;
      std::latch next(1);
      EXPECT_TRUE(p.spawn([&] {
        run(p, most, left - 1);
        next.count_down();
      }));
      WorkStealingPool::BlockingRegion waiting;
      next.wait();
    }
  };
  std::latch done(1);
  ASSERT_TRUE(pool.spawn([&] {
    Link::run(pool, most, kLinks);
    done.count_down();
  }));
  done.wait();
  EXPECT_EQ(most.load(), static_cast<std::size_t>(kLinks + 1));
  eventually([&] { return pool.thread_count() == 1; });
}

// A task that records why it was refused.
struct Recording {
  std::shared_ptr<std::string> reason;
  std::shared_ptr<std::atomic<int>> ran;
  std::shared_ptr<std::atomic<int>> refusals = std::make_shared<std::atomic<int>>(0);
  void operator()() { ran->fetch_add(1); }
  void refused(std::string_view why) {
    *reason = std::string(why);
    refusals->fetch_add(1);
  }
};

TEST(WorkStealingPoolConcurrency, AtTheCapWithEveryThreadWaitingWorkIsRefusedNamingTheCap) {
  WorkStealingPool pool(WorkStealingPool::Options{1, Mode::Drain, 3});
  EXPECT_EQ(pool.max_threads(), 3u);
  std::latch gate(1);
  auto ran = std::make_shared<std::atomic<int>>(0);
  std::latch waiting(3);
  std::latch done(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.spawn([&] {
      WorkStealingPool::BlockingRegion region;
      waiting.count_down();
      gate.wait();
      done.count_down();
    }));
  }
  waiting.wait();
  EXPECT_EQ(pool.thread_count(), 3u);
  auto late = std::make_shared<std::string>();
  EXPECT_FALSE(pool.spawn(Recording{late, ran}));
  EXPECT_NE(late->find("all 3 threads"), std::string::npos) << *late;
  EXPECT_NE(late->find("cap"), std::string::npos) << *late;
  // A plain task is refused as well (destroyed unrun), never left queued.
  auto witness = std::make_shared<int>(0);
  EXPECT_FALSE(pool.spawn([witness] {}));
  EXPECT_EQ(witness.use_count(), 1);
  gate.count_down();
  done.wait();
  // Capacity is back: new work runs.
  std::latch after(1);
  ASSERT_TRUE(pool.spawn([&] { after.count_down(); }));
  after.wait();
  EXPECT_EQ(ran->load(), 0);
}

TEST(WorkStealingPoolConcurrency, QueuedWorkIsRefusedWhenTheLastFreeThreadStartsWaitingAtTheCap) {
  WorkStealingPool pool(WorkStealingPool::Options{1, Mode::Drain, 1});
  std::latch gate(1);
  std::latch go(1);
  auto ran = std::make_shared<std::atomic<int>>(0);
  std::latch started(1);
  std::latch done(1);
  ASSERT_TRUE(pool.spawn([&] {
    started.count_down();
    go.wait();  // busy, not in a blocking region: work queues behind it
    WorkStealingPool::BlockingRegion region;
    gate.wait();
    done.count_down();
  }));
  started.wait();
  std::vector<std::shared_ptr<std::string>> reasons;
  auto refused = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < 3; ++i) {
    reasons.push_back(std::make_shared<std::string>());
    ASSERT_TRUE(pool.spawn(Recording{reasons.back(), ran, refused}));
  }
  go.count_down();
  eventually([&] { return refused->load() == 3; });
  for (auto& r : reasons) EXPECT_NE(r->find("all 1 threads"), std::string::npos) << *r;
  gate.count_down();
  done.wait();
  EXPECT_EQ(ran->load(), 0);
}

TEST(WorkStealingPoolConcurrency, ABlockingRegionOffThePoolChangesNothing) {
  WorkStealingPool pool(WorkStealingPool::Options{2});
  {
    WorkStealingPool::BlockingRegion region;
    EXPECT_EQ(pool.thread_count(), 2u);
  }
  EXPECT_EQ(pool.thread_count(), 2u);
  EXPECT_EQ(WorkStealingPool::default_thread_cap(2), 256u);
  EXPECT_EQ(WorkStealingPool::default_thread_cap(64), 1024u);
}

TEST(WorkStealingPoolConcurrency, ProcessExitsWhileAGlobalWorkerIsBlockedForever) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(30);  // a deadlocked exit dies of SIGALRM instead of exiting with 0
        auto gate = std::make_shared<Channel<int>>(make_channel<int>());
        std::latch started(1);
        WorkStealingPool::global().spawn([gate, &started] {
          started.count_down();
          (void)gate->receiver.receive();  // never answered: gate keeps a sender alive
        });
        started.wait();
        for (int i = 0; i < 100; ++i) WorkStealingPool::global().spawn([] {});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varlo::support
