// Fails on purpose in the way its argument names, with the crash recorder installed.
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/crash_recorder.h"
#include "forbid_allocation.h"

namespace {

[[gnu::noinline]] void throw_text() { throw std::runtime_error("boom <b>&</b>"); }
[[gnu::noinline]] void throw_other() { throw 42; }
[[gnu::noinline]] void null_write() {
  volatile int* volatile p = nullptr;  // the compiler can neither see it is null nor drop the store
  probe::forbid_allocation = true;     // the signal handler must do without the allocator
  *p = 1;
}

}  // namespace

int main(int argc, char** argv) {
  kelvora::crash::install();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "throw-text") throw_text();
  if (mode == "throw-other") throw_other();
  if (mode == "fatal") kelvora::crash::fatal("expectation violated");
  if (mode == "note") {
    kelvora::crash::note("web process ended");
    kelvora::crash::note("web process ended again");
    return 0;
  }
  if (mode == "segv") null_write();
  if (mode == "thread-throw") {
    std::thread([] { throw_text(); }).join();
  }
  return 3;  // unknown mode: no failure
}
