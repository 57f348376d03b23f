#pragma once

#include <cstddef>
#include <string_view>

namespace kelvora {

// Writes every byte of `bytes` to `fd`, retrying interrupted and partial writes. Returns 0, or
// the errno of the write that failed (the rest is then not written). Async-signal-safe: it
// calls write() only, so the crash recorder may use it inside a signal handler.
int write_all(int fd, std::string_view bytes) noexcept;

}  // namespace kelvora
