#pragma once

// For the crash probes only: replaces the C allocator's entry points with ones that end the
// process with exit code 99 (and a line on standard error) when the calling thread has set
// `forbid_allocation`. A probe sets it right before it faults, so a signal handler that
// allocates is caught instead of merely being lucky. Include in one file of a probe.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace probe {

[[gnu::tls_model("initial-exec")]] inline thread_local bool forbid_allocation = false;

inline void check_allocation() {
  if (!forbid_allocation) return;
  static const char text[] = "probe: the allocator was called after the fault\n";
  const ssize_t written = ::write(2, text, sizeof text - 1);  // nothing to do when it fails
  (void)written;
  ::_exit(99);
}

}  // namespace probe

extern "C" {
void* malloc(std::size_t n) {
  probe::check_allocation();
  return __libc_malloc(n);
}
void free(void* p) {
  if (p != nullptr) probe::check_allocation();
  __libc_free(p);
}
void* calloc(std::size_t count, std::size_t n) {
  probe::check_allocation();
  return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
  probe::check_allocation();
  return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
  probe::check_allocation();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  probe::check_allocation();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  probe::check_allocation();
  void* p = __libc_memalign(alignment, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
}
