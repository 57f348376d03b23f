#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kelvora {

// A failure as the page sees it: one plain text.
struct Error {
  std::string text;
};

using Unit = std::monostate;  // the success value of operations that answer null

// Value or error text; what every native operation returns.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(v_); }
  const T& value() const { return std::get<T>(v_); }
  T& value() { return std::get<T>(v_); }
  const std::string& error() const { return std::get<Error>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

inline Result<Unit> ok() { return Unit{}; }
inline Error fail(std::string text) { return Error{std::move(text)}; }

}  // namespace kelvora
