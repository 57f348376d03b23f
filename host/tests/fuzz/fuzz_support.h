#pragma once

// What every fuzz target here shares: a property check that stops the run (libFuzzer keeps the
// input that stopped it), and a reader that takes typed pieces from the input bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kelvora::fuzz {

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

// Takes bytes from the front of the input; past its end every read gives zeros, so any input is
// a complete structure.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  template <class T>
  T raw() {
    unsigned char buffer[sizeof(T)] = {};
    for (auto& b : buffer) b = byte();
    T value;
    std::memcpy(&value, buffer, sizeof(T));
    return value;
  }
  std::string_view rest() {
    std::string_view out(reinterpret_cast<const char*>(data_ + pos_), pos_ < size_ ? size_ - pos_ : 0);
    pos_ = size_;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace kelvora::fuzz
