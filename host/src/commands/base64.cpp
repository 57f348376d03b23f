#include "commands/base64.h"

#include <cstdint>

namespace kelvora::commands {
namespace {

int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string at(const char* what, unsigned char c, std::size_t offset) {
  // The byte is given as a number: the text may not be printable or valid UTF-8.
  return std::string(what) + " " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t padding = 0;
  while (padding < n && text[n - 1 - padding] == '=') ++padding;
  const std::size_t body = n - padding;

  // Symbols first, so a stray character is reported where it is, whatever the length.
  for (std::size_t i = 0; i < body; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (sextet(c) < 0) return fail(at("Invalid symbol", c, i));
  }
  if (n % 4 != 0) return fail("Invalid input length.");
  if (padding > 2) return fail("Invalid padding.");

  std::string out;
  out.reserve(body / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < body; ++i) {
    acc = ((acc << 6) | static_cast<std::uint32_t>(sextet(static_cast<unsigned char>(text[i])))) & 0xFFFFFFu;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFFu));
    }
  }
  // An encoder always leaves the bits after the last whole byte at zero.
  if (bits > 0 && (acc & ((1u << bits) - 1u)) != 0)
    return fail(at("Invalid last symbol", static_cast<unsigned char>(text[body - 1]), body - 1));
  return out;
}

}  // namespace kelvora::commands
