#include "core/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(SerialWorker, RunsTasksInOrderOnOneOtherThread) {
  std::mutex mu;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::promise<void> last;
  {
    kelvora::SerialWorker worker;
    for (int i = 0; i < 50; ++i) {
      worker.post([&, i] {
        std::lock_guard lock(mu);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        if (i == 49) last.set_value();
      });
    }
    last.get_future().wait();
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  for (auto id : threads) {
    EXPECT_EQ(id, threads[0]);
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

// Shutting down waits for the task in progress, then drops those not started, releasing what
// they hold (a bridge reply held there answers its request with a failure on release).
TEST(SerialWorker, ShutdownFinishesTheRunningTaskAndDropsTheRest) {
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> finished{false};
  std::atomic<bool> second_ran{false};
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  std::thread closer;
  {
    kelvora::SerialWorker worker;
    worker.post([&] {
      started.set_value();
      release.get_future().wait();
      finished = true;
    });
    worker.post([&second_ran, held = std::move(held)] { second_ran = true; });
    started.get_future().wait();
    // Let the first task go once the destructor below has begun waiting for it.
    closer = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      release.set_value();
    });
  }
  closer.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(second_ran);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
