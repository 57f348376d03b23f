#include "facilities/url_scope.h"

#include <idn2.h>

#include <algorithm>
#include <memory>
#include <charconv>
#include <stdexcept>
#include <tuple>

#include "core/ascii.h"
#include "facilities/curl_handles.h"

namespace kelvora::facilities {
namespace {

std::optional<std::uint32_t> to_port(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return value;
}

// "**" matches any run; "*" any run without `separator` (pass '\0' for "no separator").
bool glob(std::string_view pattern, std::string_view text, char separator) {
  if (pattern.empty()) return text.empty();
  if (pattern.starts_with("**")) {
    for (std::size_t k = 0; k <= text.size(); ++k) {
      if (glob(pattern.substr(2), text.substr(k), separator)) return true;
    }
    return false;
  }
  if (pattern.front() == '*') {
    for (std::size_t k = 0; k <= text.size(); ++k) {
      if (glob(pattern.substr(1), text.substr(k), separator)) return true;
      if (k < text.size() && separator != '\0' && text[k] == separator) break;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && glob(pattern.substr(1), text.substr(1), separator);
}

std::uint32_t default_port(std::string_view scheme) { return scheme == "https" ? 443 : scheme == "http" ? 80 : 0; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Escapes of unreserved characters become the characters (they are the same URL, and servers
// decode them: "%2e%2e" is a ".." segment); other escapes stay as written. Fails when
// the path holds an encoded "/" or "\", which servers may also take for a segment boundary, or a
// "%" that starts no escape: decoding could join it with the characters after it into a new
// escape ("%%32%65" would become "%2e"), so the path matched would not be the path served.
Result<std::string> decode_unreserved(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    const int hi = i + 2 < path.size() ? hex_value(path[i + 1]) : -1;
    const int lo = hi >= 0 ? hex_value(path[i + 2]) : -1;
    if (lo < 0) return fail("a \"%\" that starts no escape in the path");
    const auto c = static_cast<unsigned char>(hi * 16 + lo);
    if (c == '/' || c == '\\') return fail("encoded slash or backslash in the path");
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out.append(path, i, 3);
    }
    i += 2;
  }
  return out;
}

// RFC 3986, 5.2.4: "." and ".." segments resolved; the path always starts with "/".
std::string remove_dot_segments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      const auto cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const auto next = in.find('/', in.front() == '/' ? 1 : 0);
      out += in.substr(0, next);
      in = next == std::string_view::npos ? std::string_view{} : in.substr(next);
    }
  }
  return out.empty() || out.front() != '/' ? "/" + out : out;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lower-case host names only; empty (a URL without a host) passes.
bool is_host_name(std::string_view host) {
  if (host.starts_with('[')) {
    return host.size() > 2 && host.ends_with(']') &&
           host.substr(1, host.size() - 2).find_first_not_of("0123456789abcdef:.") == std::string_view::npos;
  }
  return host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.") == std::string_view::npos;
}

// One reading of `url` by libcurl, normalised.
Result<ParsedUrl> parse_once(std::string_view url) {
  curl::global_init();
  const std::string text(url);
  auto fail_with = [&](const char* reason) { return fail("invalid URL " + text + ": " + reason); };
  if (text.find('\0') != std::string::npos) return fail_with("contains a NUL character");
  // Parsers disagree on a backslash before the query (a browser reads it as "/", libcurl as a
  // plain character, some servers as a separator): such a URL has no single meaning.
  if (text.substr(0, text.find_first_of("?#")).find('\\') != std::string::npos) {
    return fail_with("contains a backslash");
  }
  curl::UrlPtr handle(curl_url());
  if (!handle) return fail_with("out of memory");
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
    return fail_with(curl_url_strerror(rc));
  }
  auto part = [&](CURLUPart which, unsigned flags, std::string& out) -> CURLUcode {
    char* raw = nullptr;
    CURLUcode rc = curl_url_get(handle.get(), which, &raw, flags);
    curl::CurlString owned(raw);
    if (rc == CURLUE_OK && raw != nullptr) out = raw;
    return rc;
  };
  // A part the URL does not have (a "file:" URL has no host or port) stays empty; the scope
  // refuses such URLs anyway.
  ParsedUrl parsed;
  std::string port;
  for (auto [which, flags, out] : {std::tuple{CURLUPART_SCHEME, 0u, &parsed.scheme},
                                   std::tuple{CURLUPART_HOST, 0u, &parsed.host},
                                   std::tuple{CURLUPART_PORT, static_cast<unsigned>(CURLU_DEFAULT_PORT), &port},
                                   std::tuple{CURLUPART_PATH, 0u, &parsed.path}}) {
    CURLUcode rc = part(which, flags, *out);
    if (rc != CURLUE_OK && rc != CURLUE_NO_HOST && rc != CURLUE_NO_PORT) return fail_with(curl_url_strerror(rc));
  }

  // The host (already percent-decoded by libcurl) is matched and requested in the same form: an
  // international name in its ASCII (punycode) form after the usual mapping, so look-alike
  // characters and full-width dots cannot hide a different name.
  if (!is_ascii(parsed.host)) {
    char* ascii = nullptr;
    const int rc = idn2_to_ascii_8z(parsed.host.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    std::unique_ptr<char, decltype(&idn2_free)> owned(ascii, &idn2_free);
    if (rc != IDN2_OK || ascii == nullptr) return fail_with(idn2_strerror(rc));
    parsed.host = ascii;
    if (curl_url_set(handle.get(), CURLUPART_HOST, ascii, 0) != CURLUE_OK) return fail_with("invalid host name");
  }
  // Escapes that stand for unreserved characters are decoded before dot segments are resolved,
  // so the path matched is the path a server acts on.
  auto decoded = decode_unreserved(parsed.path.empty() ? "/" : parsed.path);
  if (!decoded.ok()) return fail_with(decoded.error().c_str());
  parsed.path = remove_dot_segments(decoded.value());
  if (curl_url_set(handle.get(), CURLUPART_PATH, parsed.path.c_str(), 0) != CURLUE_OK) return fail_with("invalid path");
  // libcurl may rewrite the path it is given (it writes escapes in lower case): match the path
  // that will be requested.
  if (CURLUcode rc = part(CURLUPART_PATH, 0u, parsed.path); rc != CURLUE_OK) return fail_with(curl_url_strerror(rc));
  if (CURLUcode rc = part(CURLUPART_URL, 0u, parsed.normalized); rc != CURLUE_OK) {
    return fail_with(curl_url_strerror(rc));
  }

  parsed.scheme = ascii_lower(parsed.scheme);
  parsed.host = ascii_lower(parsed.host);
  // "name." is the same DNS name as "name"; "name.." or ".name" hold an empty label, which
  // is no DNS name at all.
  if (parsed.host.size() > 1 && parsed.host.back() == '.') parsed.host.pop_back();
  if (parsed.host.find("..") != std::string::npos || parsed.host.starts_with('.') || parsed.host.ends_with('.')) {
    return fail_with("empty label in the host name");
  }
  // libcurl decodes escapes in the host ("%7F" is a control character) and keeps some
  // characters no name has: a host is a name of letters, digits, "-", "_" and dots, or an IP
  // address in brackets.
  if (!is_host_name(parsed.host)) return fail_with("invalid character in the host name");
  parsed.port = to_port(port).value_or(0);
  return parsed;
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view url) {
  // The parts matched must be those of the URL requested, and libcurl reads the normal form
  // afresh when it requests it: an escaped host "%32" is the name "2" in the first reading and
  // the address 0.0.0.2 in the next. So the normal form is read again until nothing changes.
  auto parsed = parse_once(url);
  for (int round = 0; parsed.ok() && round < 3; ++round) {
    auto again = parse_once(parsed.value().normalized);
    if (!again.ok()) break;
    const ParsedUrl& a = parsed.value();
    const ParsedUrl& b = again.value();
    if (a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.path == b.path && a.normalized == b.normalized) {
      return parsed;
    }
    parsed = std::move(again);
  }
  if (!parsed.ok() && parsed.error().starts_with("invalid URL " + std::string(url) + ": ")) return parsed;
  return fail("invalid URL " + std::string(url) + ": it has no stable normal form");
}

UrlScope::UrlScope(std::span<const std::string_view> patterns) {
  for (std::string_view text : patterns) {
    auto bad = [&](const char* why) {
      return std::invalid_argument("HTTP allow-list pattern \"" + std::string(text) + "\": " + why);
    };
    const auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) throw bad("expected <scheme>://");
    Pattern p;
    p.scheme = ascii_lower(std::string(text.substr(0, sep)));
    std::string_view rest = text.substr(sep + 3);
    if (rest == "**") {
      p.everything = true;
      patterns_.push_back(std::move(p));
      continue;
    }
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    p.path_glob = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos && authority.back() != ']') {
      std::string_view port = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
      if (port == "*") {
        p.any_port = true;
      } else if (auto number = to_port(port)) {
        p.port = number;
      } else {
        throw bad("invalid port");
      }
    }
    if (authority.empty()) throw bad("empty host");
    p.host_glob = ascii_lower(std::string(authority));
    patterns_.push_back(std::move(p));
  }
}

bool UrlScope::allows(const ParsedUrl& url) const {
  return std::any_of(patterns_.begin(), patterns_.end(), [&](const Pattern& p) {
    if (p.scheme != url.scheme) return false;
    if (p.everything) return true;
    if (!glob(p.host_glob, url.host, '\0')) return false;
    if (!p.any_port && url.port != p.port.value_or(default_port(url.scheme))) return false;
    return glob(p.path_glob, url.path, '/');
  });
}

Result<ParsedUrl> UrlScope::check(std::string_view url) const {
  auto parsed = parse_url(url);
  if (!parsed.ok()) return parsed;
  if (!allows(parsed.value())) return fail("URL not allowed by the HTTP allow-list: " + std::string(url));
  return parsed;
}

}  // namespace kelvora::facilities
