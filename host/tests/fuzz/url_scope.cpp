// Fuzz target for URL normalisation and the HTTP allow-list. The first byte picks a start for
// the URL (none, or a scheme and host the lists care about, so that the path and port rules are
// reached quickly); the rest of the bytes follow it.
//
// Properties: a URL is refused with the invalid-URL text or comes back in normal form (lower-case
// ASCII host without a final dot, a path that starts with "/" and holds no dot segment and no
// escape of an unreserved character); for http and https the normal form, parsed again, gives
// the very same parts and the same allow-list decisions; other schemes are allowed by no list;
// and a narrow list allows exactly what a plain reading of its patterns allows.

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_identity.h"
#include "facilities/url_scope.h"
#include "fuzz_support.h"

namespace {

using kelvora::facilities::parse_url;
using kelvora::facilities::ParsedUrl;
using kelvora::facilities::UrlScope;
using kelvora::fuzz::check;

constexpr std::array<std::string_view, 8> kStarts = {
    "",
    "https://",
    "http://",
    "https://eu.kelvora.app/",
    "http://127.0.0.1:8080/api/",
    "https://files.kelvora.app:8443/public/",
    "HTTPS://EU.Kelvora.App.",
    "http://[::1]:9000/",
};

constexpr std::array<std::string_view, 3> kNarrow = {
    "https://*.kelvora.app/**",
    "http://127.0.0.1:8080/api/*/items",
    "https://files.kelvora.app:*/public/**",
};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

// The narrow list read plainly, on the parsed parts.
bool narrow_allows(const ParsedUrl& u) {
  if (u.scheme == "https" && u.port == 443 && ends_with(u.host, ".kelvora.app") && u.host.size() > 12) return true;
  if (u.scheme == "http" && u.host == "127.0.0.1" && u.port == 8080 && starts_with(u.path, "/api/") &&
      ends_with(u.path, "/items") && u.path.size() >= 11 &&
      u.path.substr(5, u.path.size() - 11).find('/') == std::string::npos) {
    return true;
  }
  return u.scheme == "https" && u.host == "files.kelvora.app" && starts_with(u.path, "/public/");
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

void check_normal_form(const ParsedUrl& u) {
  for (char c : u.scheme) check(!(c >= 'A' && c <= 'Z'), "the scheme is lower case");
  for (char c : u.host) {
    check(static_cast<unsigned char>(c) < 0x80, "the host is ASCII");
    check(!(c >= 'A' && c <= 'Z'), "the host is lower case");
  }
  check(u.host.size() <= 1 || u.host.back() != '.', "the host has no final dot");
  const std::string_view path = u.path;
  check(starts_with(path, "/"), "the path starts with a slash");
  check(path.find("/./") == std::string::npos && path.find("/../") == std::string::npos && !ends_with(path, "/.") &&
            !ends_with(path, "/.."),
        "the path holds no dot segment");
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] != '%' || !is_hex(path[i + 1]) || !is_hex(path[i + 2])) continue;
    const auto c = static_cast<unsigned char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
    check(!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'), "no escape of an unreserved character is left");
    check(c != '/' && c != '\\', "no escaped slash or backslash");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const UrlScope shipped(kelvora::kHttpAllowList);
  static const UrlScope narrow(kNarrow);
  const std::string url =
      std::string(kStarts[data[0] % kStarts.size()]) + std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  auto first = parse_url(url);
  if (!first.ok()) {
    check(first.error().rfind("invalid URL " + url + ": ", 0) == 0, "a refusal is the invalid-URL text");
    check(!shipped.check(url).ok() && !narrow.check(url).ok(), "an invalid URL is allowed by no list");
    return 0;
  }
  const ParsedUrl& u = first.value();
  check_normal_form(u);
  if (u.scheme != "http" && u.scheme != "https") {
    // Only http and https are ever requested; libcurl's reading of other schemes is its own.
    check(!shipped.allows(u) && !narrow.allows(u), "no list allows another scheme");
    return 0;
  }

  auto again = parse_url(u.normalized);
  check(again.ok(), "the normal form is a valid URL");
  const ParsedUrl& v = again.value();
  check(v.normalized == u.normalized, "normalising twice changes nothing");
  check(v.scheme == u.scheme && v.host == u.host && v.port == u.port && v.path == u.path,
        "the normal form has the same parts");

  const bool in_shipped = shipped.allows(u);
  check(in_shipped == ((u.scheme == "https" || u.scheme == "http") && !u.host.empty()),
        "the shipped list allows every http and https URL with a host, and nothing else");
  check(in_shipped == shipped.allows(v), "the shipped list decides the same on the normal form");
  const bool in_narrow = narrow.allows(u);
  check(in_narrow == narrow_allows(u), "the narrow list allows what its patterns say");
  check(in_narrow == narrow.allows(v), "the narrow list decides the same on the normal form");

  auto checked = narrow.check(url);
  check(checked.ok() == in_narrow, "check agrees with allows");
  if (!checked.ok()) {
    check(checked.error() == "URL not allowed by the HTTP allow-list: " + url, "a refusal names the URL");
  } else {
    check(checked.value().normalized == u.normalized, "check answers the normal form");
  }
  return 0;
}
