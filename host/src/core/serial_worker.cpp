#include "core/serial_worker.h"

#include <utility>

#include "core/crash_recorder.h"

namespace kelvora {

SerialWorker::SerialWorker()
    : thread_([this] {
        crash::ThreadSignalStack signal_stack;
        run();
      }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialWorker::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
    if (stopping_) {
      std::deque<std::function<void()>> dropped;
      dropped.swap(tasks_);
      lock.unlock();
      return;  // `dropped` releases what the unstarted tasks hold, here on this thread
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what it captured is released before the next wait
    lock.lock();
  }
}

}  // namespace kelvora
