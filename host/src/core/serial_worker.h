#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvora {

// One background thread that runs the tasks posted to it one after the other, in the order they
// were posted. Work that may wait on something outside the program (a printer server, the
// credential vault) goes here so that the window's own thread never waits for it.
//
// Destroying the worker lets the task in progress finish, then drops the tasks that have not
// started (their captured objects are released on the worker's thread), then joins.
class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;  // guarded by mu_
  bool stopping_ = false;                    // guarded by mu_
  std::thread thread_;                       // last: starts once the rest exists
};

}  // namespace kelvora
