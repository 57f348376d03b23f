// Overflows the stack of one of the facilities' own threads, with the crash recorder installed:
// "sql" inside an answer on a SQL worker thread, "http" inside an answer on the HTTP client's
// thread. The main thread meanwhile waits, so the failure is the worker's alone.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/crash_recorder.h"
#include "facilities/http_client.h"
#include "facilities/sql_engine.h"
#include "forbid_allocation.h"

namespace {

volatile int g_depth_limit = 1 << 30;  // never reached: the stack ends first

[[gnu::noinline]] int overflow_stack(int depth) {
  probe::forbid_allocation = true;  // the signal handler must do without the allocator
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_depth_limit) return frame[0];
  return overflow_stack(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  kelvora::crash::install();
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "worker-crash-probe";
  if (mode == "sql") {
    kelvora::facilities::SqlEngine engine(folder);
    engine.load("sqlite:probe.db", [](kelvora::Result<std::string>) { overflow_stack(0); });
    for (;;) ::pause();
  }
  if (mode == "http") {
    kelvora::facilities::HttpClient client(kelvora::facilities::HttpOptions{.allow_list = {"http://**"}});
    // Nothing listens on port 1: the answer (a failure) comes at once, on the client's thread.
    client.fetch("probe", kelvora::facilities::HttpRequest{.url = "http://127.0.0.1:1/"},
                 [](kelvora::Result<kelvora::facilities::HttpResponse>) { overflow_stack(0); });
    for (;;) ::pause();
  }
  return 3;  // unknown mode: no failure
}
