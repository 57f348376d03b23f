#include "facilities/url_scope.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <tuple>

#include "facilities/curl_handles.h"

namespace kelvora::facilities {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return s;
}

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

}  // namespace

Result<ParsedUrl> parse_url(std::string_view url) {
  curl::global_init();
  const std::string text(url);
  auto fail_with = [&](const char* reason) { return fail("invalid URL " + text + ": " + reason); };
  if (text.find('\0') != std::string::npos) return fail_with("contains a NUL character");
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
                                   std::tuple{CURLUPART_PATH, 0u, &parsed.path},
                                   std::tuple{CURLUPART_URL, 0u, &parsed.normalized}}) {
    CURLUcode rc = part(which, flags, *out);
    if (rc != CURLUE_OK && rc != CURLUE_NO_HOST && rc != CURLUE_NO_PORT) return fail_with(curl_url_strerror(rc));
  }
  parsed.scheme = lower(parsed.scheme);
  parsed.host = lower(parsed.host);
  parsed.port = to_port(port).value_or(0);
  if (parsed.path.empty()) parsed.path = "/";
  return parsed;
}

UrlScope::UrlScope(std::span<const std::string_view> patterns) {
  for (std::string_view text : patterns) {
    auto bad = [&](const char* why) {
      return std::invalid_argument("HTTP allow-list pattern \"" + std::string(text) + "\": " + why);
    };
    const auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) throw bad("expected <scheme>://");
    Pattern p;
    p.scheme = lower(std::string(text.substr(0, sep)));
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
    p.host_glob = lower(std::string(authority));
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
