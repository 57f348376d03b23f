#include "core/crash_recorder.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "core/known_folders.h"
#include "core/write_all.h"

namespace kelvora::crash {
namespace {

// Big enough for the stack reader's own frames; mapped lazily, so mostly untouched.
constexpr std::size_t kSignalStackSize = 256 * 1024;
// A runaway recursion has far more frames than anyone reads; the record stays short.
constexpr int kMaxFrames = 256;

backtrace_state* g_state = nullptr;
std::terminate_handler g_previous_terminate = nullptr;
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::array<struct sigaction, kFatalSignals.size()> g_previous_actions{};

// Where records go, fixed at install(): no allocation and no environment lookup afterwards.
char g_folder[PATH_MAX] = {};
constexpr char g_log_name[] = "panic.log";

// Set while this thread is recording, so the abort that follows a terminate record (or a
// failure inside the recorder) does not write a second record. Initial-exec TLS: reading it
// in a signal handler allocates nothing.
[[gnu::tls_model("initial-exec")]] thread_local bool t_recording = false;

// The record's two destinations, the log file and standard error; each is given up at its
// first failed write. Async-signal-safe.
class Sink {
 public:
  Sink(int file, int err) : fds_{file, err} {}

  void put(std::string_view text) noexcept {
    for (std::size_t i = 0; i < fds_.size(); ++i) {
      if (fds_[i] >= 0 && write_all(fds_[i], text) != 0) fds_[i] = -1;
    }
  }
  void put_err_only(std::string_view text) noexcept {
    if (fds_[1] >= 0) write_all(fds_[1], text);
  }
  void put_number(std::uint64_t value, int base = 10) noexcept {
    char digits[24];
    std::size_t n = 0;
    do {
      digits[sizeof digits - 1 - n++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
      value /= static_cast<unsigned>(base);
    } while (value != 0);
    put(std::string_view(digits + sizeof digits - n, n));
  }

 private:
  std::array<int, 2> fds_;
};

void on_error(void*, const char*, int) {}

// The failure's own place: the first frame in the program's sources (absolute paths; the C
// library's frames, such as the signal trampoline, carry relative ones), outside the recorder.
bool is_own_source(const char* filename) {
  return filename != nullptr && filename[0] == '/' && std::strstr(filename, "crash_recorder") == nullptr &&
         std::strstr(filename, "write_all") == nullptr && std::strstr(filename, "libstdc++") == nullptr &&
         std::strstr(filename, "/usr/include/") == nullptr;
}

struct FirstOwnFrame {
  const char* file = nullptr;  // owned by the stack reader's state, which is never freed
  int line = 0;
};

int find_own_frame(void* data, uintptr_t, const char* filename, int lineno, const char*) {
  auto& found = *static_cast<FirstOwnFrame*>(data);
  if (!is_own_source(filename)) return 0;
  found.file = filename;
  found.line = lineno;
  return 1;  // stop
}

struct FrameWriter {
  Sink* sink;
  bool demangle;  // only outside signal handlers: demangling allocates
  int index = 0;
};

void put_name(FrameWriter& w, const char* name) {
  if (w.demangle) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    if (status == 0 && out) {
      w.sink->put(out.get());
      return;
    }
  }
  w.sink->put(name);
}

void on_symbol(void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
  *static_cast<const char**>(data) = symname;
}

int write_frame(void* data, uintptr_t pc, const char* filename, int lineno, const char* function) {
  auto& w = *static_cast<FrameWriter*>(data);
  if (w.index == kMaxFrames) {
    w.sink->put("  <further frames left out>\n");
    return 1;
  }
  const char* name = function;
  if (name == nullptr && g_state != nullptr) backtrace_syminfo(g_state, pc, on_symbol, on_error, &name);
  w.sink->put("  ");
  w.sink->put_number(static_cast<std::uint64_t>(w.index++));
  w.sink->put(": ");
  put_name(w, name != nullptr ? name : "<unknown>");
  if (filename != nullptr) {
    w.sink->put("\n             at ");
    w.sink->put(filename);
    w.sink->put(":");
    w.sink->put_number(static_cast<std::uint64_t>(lineno < 0 ? 0 : lineno));
  } else {
    w.sink->put(" (0x");
    w.sink->put_number(pc, 16);
    w.sink->put(")");
  }
  w.sink->put("\n");
  return 0;
}

// Creates the log folder and its missing parents, private to this user (a parent that exists
// is left as it is). Async-signal-safe (mkdir only).
void make_log_folder() noexcept {
  char path[PATH_MAX];
  std::memcpy(path, g_folder, sizeof path);
  for (char* p = path + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    ::mkdir(path, 0700);
    *p = '/';
  }
  ::mkdir(path, 0700);
}

// Opens the log for appending, or answers -1. The folder must be a real folder (not a link) of
// this user that nobody else may write into, and the log a plain file of this user reached
// without following a link: nobody else can then steer a record into another file.
// Async-signal-safe (open, openat, fstat, fchmod, close).
int open_log() noexcept {
  make_log_folder();  // it may have been removed since start; a failure is ignored
  const int dir = ::open(g_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return -1;
  struct stat st {};
  int fd = -1;
  if (::fstat(dir, &st) == 0 && st.st_uid == ::geteuid()) {
    if ((st.st_mode & 077) != 0) ::fchmod(dir, 0700);  // ours: made private again
    fd = ::openat(dir, g_log_name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                  0600);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
      ::close(fd);
      fd = -1;
    }
  }
  ::close(dir);
  return fd;
}

struct Location {
  const char* file = nullptr;  // nothing: taken from the stack
  unsigned line = 0;
  unsigned column = 0;
};

// Writes one record (the layout of install()'s comment) to the log and to standard error.
// Async-signal-safe when `demangle` is false: fixed paths, no allocation, write() only.
void record(std::string_view payload, Location where, bool demangle, bool with_stack = true) noexcept {
  if (where.file == nullptr && g_state != nullptr) {
    FirstOwnFrame own;
    backtrace_full(g_state, 0, find_own_frame, on_error, &own);
    if (own.file != nullptr) where = Location{own.file, static_cast<unsigned>(own.line), 0};
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);

  const int fd = g_folder[0] != '\0' ? open_log() : -1;
  Sink sink(fd, STDERR_FILENO);
  sink.put("\n=== Kelvora kiosk panic @ epoch=");
  sink.put_number(now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec));
  sink.put(" ===\nlocation: ");
  if (where.file != nullptr) {
    sink.put(where.file);
    sink.put(":");
    sink.put_number(where.line);
    sink.put(":");
    sink.put_number(where.column);
  } else {
    sink.put("<unknown>:0:0");
  }
  sink.put("\npayload: ");
  sink.put(payload);
  sink.put("\nbacktrace:\n");
  FrameWriter frames{&sink, demangle};
  if (with_stack && g_state != nullptr) backtrace_full(g_state, 1, write_frame, on_error, &frames);
  sink.put("\n");
  sink.put_err_only("\n");
  if (fd >= 0) ::close(fd);
}

// Records the exception being handled; runs in std::terminate, outside any signal handler.
void record_current_exception() {
  auto ex = std::current_exception();
  if (!ex) {
    record("std::terminate called without an active exception", {}, true);
    return;
  }
  try {
    std::rethrow_exception(ex);
  } catch (const std::exception& e) {
    record(e.what(), {}, true);
  } catch (const std::string& s) {
    record(s, {}, true);
  } catch (const char* s) {
    record(s != nullptr ? std::string_view(s) : kNonStringPayload, {}, true);
  } catch (...) {
    record(kNonStringPayload, {}, true);
  }
}

[[noreturn]] void on_terminate() {
  if (!t_recording) {
    t_recording = true;
    record_current_exception();
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void on_signal(int sig, siginfo_t*, void*) {
  const int saved_errno = errno;
  if (!t_recording) {
    t_recording = true;
    // "fatal signal <n> (<description>)", built on the stack.
    char payload[160] = "fatal signal ";
    std::size_t n = std::strlen(payload);
    char digits[12];
    std::size_t d = 0;
    for (unsigned v = static_cast<unsigned>(sig); d == 0 || v != 0; v /= 10) {
      digits[d++] = static_cast<char>('0' + v % 10);
    }
    while (d > 0) payload[n++] = digits[--d];
    if (const char* name = sigdescr_np(sig)) {
      payload[n++] = ' ';
      payload[n++] = '(';
      for (const char* c = name; *c != '\0' && n < sizeof payload - 2; ++c) payload[n++] = *c;
      payload[n++] = ')';
    }
    record(std::string_view(payload, n), {}, /*demangle=*/false);
  }
  // Hand the signal to whatever handled it before us (by default: core dump / termination).
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous_actions[i], nullptr);
  }
  raise(sig);
  errno = saved_errno;
}

}  // namespace

ThreadSignalStack::ThreadSignalStack() {
  void* memory =
      ::mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;  // the thread runs without one: a record is merely less likely
  stack_t ss{};
  ss.ss_sp = memory;
  ss.ss_size = kSignalStackSize;
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(memory, kSignalStackSize);
    return;
  }
  memory_ = memory;
}

ThreadSignalStack::~ThreadSignalStack() {
  if (memory_ == nullptr) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  ::munmap(memory_, kSignalStackSize);
}

void install() {
  // The state is reused by every record. The debugging information of the program and its
  // libraries is read by the first record that needs it, not at start: read ahead of time it held
  // about 30 MB for the whole run of a program that normally never fails. The reading uses only
  // mapped memory of its own, so it is safe inside the fatal-signal handler.
  if (g_state == nullptr) g_state = backtrace_create_state(nullptr, /*threaded=*/1, on_error, nullptr);

  const auto folder = state_folder();
  if (folder.native().size() < sizeof g_folder) {
    std::memcpy(g_folder, folder.c_str(), folder.native().size() + 1);
    make_log_folder();  // a failure is ignored: records then go to standard error only
  }

  g_previous_terminate = std::set_terminate(on_terminate);

  // The main thread's alternate stack, for as long as the program runs.
  static ThreadSignalStack main_stack;

  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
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
    const Location location{where.file_name(), static_cast<unsigned>(where.line()),
                            static_cast<unsigned>(where.column())};
    record(message, location, true);
  }
  std::abort();
}

void note(std::string_view message, std::source_location where) {
  const Location location{where.file_name(), static_cast<unsigned>(where.line()),
                          static_cast<unsigned>(where.column())};
  record(message, location, true, /*with_stack=*/false);
}

}  // namespace kelvora::crash
