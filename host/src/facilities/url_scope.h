#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.h"

namespace kelvora::facilities {

// A URL taken apart by libcurl's parser. Scheme and host are lower case, the host is ASCII (an
// international name in its punycode form) and without a final dot, the port is the effective
// one (the scheme's default when the URL names none), the path has escapes of unreserved
// characters decoded and then its dot segments resolved, and `normalized` is the URL rebuilt
// from these parts: the one that is requested. A backslash before the query, an encoded slash
// or backslash or a "%" that starts no escape in the path, or a host that is neither a name of
// letters, digits, "-" and "_" with no empty label nor an IP address makes the URL invalid.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::uint32_t port = 0;
  std::string path;
  std::string normalized;
};

// Fails with "invalid URL <url>: <reason>".
Result<ParsedUrl> parse_url(std::string_view url);

// The URL scope of the HTTP facility. A pattern is "<scheme>://<authority>[/<path glob>]":
//  - the authority "**" alone stands for every host, every port and every path;
//  - otherwise it is a host glob with an optional ":<port>" or ":*"; without a port only the
//    scheme's default port matches;
//  - in the host glob "*" stands for any run of characters (so "*.kelvora.app" matches every
//    subdomain, at any depth, but not "kelvora.app" itself);
//  - in the path glob "*" stands for any run within one segment and "**" for any run at all.
// Patterns are matched against the parsed URL, never against the raw text, so user info,
// look-alike prefixes ("https://kelvora.app.evil.test") or dot segments cannot slip through.
class UrlScope {
 public:
  // Throws std::invalid_argument for a malformed pattern (a build-time configuration error).
  explicit UrlScope(std::span<const std::string_view> patterns);

  bool allows(const ParsedUrl& url) const;

  // Parses `url` and checks it: the URL to request, or the failure text (invalid URL, or
  // "URL not allowed by the HTTP allow-list: <url>").
  Result<ParsedUrl> check(std::string_view url) const;

 private:
  struct Pattern {
    std::string scheme;
    bool everything = false;  // the "**" authority
    std::string host_glob;
    std::optional<std::uint32_t> port;  // empty: the scheme's default
    bool any_port = false;
    std::string path_glob;
  };
  std::vector<Pattern> patterns_;
};

}  // namespace kelvora::facilities
