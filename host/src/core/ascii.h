#pragma once

#include <string>
#include <string_view>

namespace kelvora {

// Lower case for the ASCII letters only, whatever the locale: schemes, host names and header
// names compare this way, and bytes of other characters are left as they are.
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kelvora
