#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvora::bridge {

using Json = nlohmann::json;

// Thrown while decoding an argument; its text is the whole answer to the page.
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the named members of one request's argument object. Each reader fails with
// "command <cmd> missing required key <name>" when the member is absent and with
// "invalid args `<name>` for command `<cmd>`: <reason>" when it has the wrong type.
class Args {
 public:
  Args(std::string_view command, const Json& object) : command_(command), object_(object) {}

  std::string text(std::string_view name) const;
  float f32(std::string_view name) const;
  double f64(std::string_view name) const;
  std::uint32_t u32(std::string_view name) const;
  std::uint64_t u64(std::string_view name) const;
  bool boolean(std::string_view name) const;
  const Json& any(std::string_view name) const;  // present, any JSON value

  // Optional forms: absent or null gives nothing, a wrong type still fails.
  std::optional<std::string> opt_text(std::string_view name) const;
  std::optional<std::uint64_t> opt_u64(std::string_view name) const;

  std::string_view command() const { return command_; }
  const Json& object() const { return object_; }

  // Fails the request with the invalid-args text for member `name`; for readers of members
  // with a shape of their own.
  [[noreturn]] void invalid(std::string_view name, const std::string& reason) const;

 private:
  const Json& member(std::string_view name) const;

  std::string command_;
  const Json& object_;
};

// How a JSON value is described in a decoding failure, e.g. `floating point `1.5``.
std::string describe(const Json& value);

}  // namespace kelvora::bridge
