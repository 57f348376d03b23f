#include "core/crash_recorder.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <typeinfo>

#include "core/known_folders.h"

namespace kelvora::crash {
namespace {

backtrace_state* g_state = nullptr;
std::terminate_handler g_previous_terminate = nullptr;
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::array<struct sigaction, kFatalSignals.size()> g_previous_actions{};

// Set while this thread is recording, so the abort that follows a terminate record (or a
// failure inside the recorder) does not write a second record.
thread_local bool t_recording = false;

struct Frame {
  std::string function;
  std::string file;
  int line = 0;
};

std::string demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

struct Collector {
  std::string text;
  std::string first_location;  // first frame with a source file outside the recorder
  int index = 0;
};

void on_error(void*, const char*, int) {}

void on_symbol(void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
  auto* name = static_cast<std::string*>(data);
  if (symname != nullptr) *name = demangle(symname);
}

int on_frame(void* data, uintptr_t pc, const char* filename, int lineno, const char* function) {
  auto& c = *static_cast<Collector*>(data);
  std::string name = demangle(function);
  if (name.empty() && g_state != nullptr) {
    backtrace_syminfo(g_state, pc, on_symbol, on_error, &name);
  }
  if (name.empty()) name = "<unknown>";
  char head[64];
  std::snprintf(head, sizeof head, "  %d: ", c.index++);
  c.text += head;
  c.text += name;
  if (filename != nullptr) {
    c.text += "\n             at ";
    c.text += filename;
    c.text += ':';
    c.text += std::to_string(lineno);
    // The failure's own location: the first frame in our sources (absolute paths; the C
    // library's frames, such as the signal trampoline, carry relative ones).
    if (c.first_location.empty() && filename[0] == '/' && std::strstr(filename, "crash_recorder") == nullptr &&
        std::strstr(filename, "libstdc++") == nullptr && std::strstr(filename, "/usr/include/") == nullptr) {
      c.first_location = std::string(filename) + ":" + std::to_string(lineno) + ":0";
    }
  } else {
    char addr[32];
    std::snprintf(addr, sizeof addr, " (0x%zx)", static_cast<size_t>(pc));
    c.text += addr;
  }
  c.text += '\n';
  return 0;
}

std::int64_t now_epoch() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

void write_all(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // any other error abandons the rest
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void record(std::string payload, std::string location) {
  Collector c;
  if (g_state != nullptr) backtrace_full(g_state, 1, on_frame, on_error, &c);
  Record r;
  r.epoch_seconds = now_epoch();
  r.location = !location.empty() ? std::move(location)
               : !c.first_location.empty() ? c.first_location
                                           : std::string("<unknown>:0:0");
  r.payload = std::move(payload);
  r.backtrace = std::move(c.text);
  const std::string text = format_record(r);

  std::error_code ec;
  const auto folder = temp_folder() / "kelvora-kiosk";
  std::filesystem::create_directories(folder, ec);  // failure ignored
  const auto file = folder / "panic.log";
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    write_all(fd, text);
    ::close(fd);
  }
  write_all(STDERR_FILENO, text + "\n");
}

std::string current_exception_payload() {
  auto ex = std::current_exception();
  if (!ex) return "std::terminate called without an active exception";
  try {
    std::rethrow_exception(ex);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s != nullptr ? std::string(s) : std::string(kNonStringPayload);
  } catch (...) {
    return std::string(kNonStringPayload);
  }
}

[[noreturn]] void on_terminate() {
  if (!t_recording) {
    t_recording = true;
    record(current_exception_payload(), {});
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void on_signal(int sig, siginfo_t*, void*) {
  if (!t_recording) {
    t_recording = true;
    std::string payload = "fatal signal " + std::to_string(sig);
    if (const char* name = sigdescr_np(sig)) payload += std::string(" (") + name + ")";
    record(std::move(payload), {});
  }
  // Hand the signal to whatever handled it before us (by default: core dump / termination).
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous_actions[i], nullptr);
  }
  raise(sig);
}

}  // namespace

std::string format_record(const Record& r) {
  std::string out;
  out += '\n';
  out += "=== Kelvora kiosk panic @ epoch=" + std::to_string(r.epoch_seconds) + " ===\n";
  out += "location: " + r.location + '\n';
  out += "payload: " + r.payload + '\n';
  out += "backtrace:\n";
  out += r.backtrace;
  out += '\n';
  return out;
}

void install() {
  // Allocated once up front: the state is reused by every record.
  if (g_state == nullptr) g_state = backtrace_create_state(nullptr, /*threaded=*/1, on_error, nullptr);
  g_previous_terminate = std::set_terminate(on_terminate);

  // A separate stack so that a stack overflow can still be recorded.
  static std::array<char, 64 * 1024> alt_stack;
  stack_t ss{};
  ss.ss_sp = alt_stack.data();
  ss.ss_size = alt_stack.size();
  sigaltstack(&ss, nullptr);

  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(kFatalSignals[i], &sa, &g_previous_actions[i]);
  }
}

void fatal(std::string_view message, std::source_location where) {
  if (!t_recording) {
    t_recording = true;
    record(std::string(message), std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                                     ":" + std::to_string(where.column()));
  }
  std::abort();
}

}  // namespace kelvora::crash
