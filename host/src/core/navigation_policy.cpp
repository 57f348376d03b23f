/*
 * Decides from a URI's text alone which documents may load and which links go to the system. The
 * three public checks share split_scheme(), so the case of the scheme does not matter and a URI
 * without a well-formed scheme is refused by each of them.
 */
#include "core/navigation_policy.h"

#include <cctype>
#include <string>

#include "core/app_identity.h"
#include "core/ascii.h"

namespace kelvora {
namespace {

// Splits "scheme:rest"; the scheme must follow RFC 3986 (ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )).
bool split_scheme(std::string_view uri, std::string& scheme, std::string_view& rest) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    // The <cctype> calls are undefined for negative values, which a plain char may hold.
    unsigned char c = static_cast<unsigned char>(uri[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  scheme = ascii_lower(uri.substr(0, colon));
  rest = uri.substr(colon + 1);
  return true;
}

}  // namespace

bool is_embedded_origin(std::string_view uri) {
  std::string scheme;
  std::string_view rest;
  if (!split_scheme(uri, scheme, rest) || scheme != kAssetScheme) return false;
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // No user info and no port: the origin is exactly the bare host.
  return ascii_lower(authority) == kAssetHost;
}

bool may_navigate(std::string_view uri) {
  if (is_embedded_origin(uri)) return true;
  std::string scheme;
  std::string_view rest;
  if (!split_scheme(uri, scheme, rest)) return false;
  // The rest is matched exactly: "about:blank#x" is refused.
  return scheme == "about" && rest == "blank";
}

bool is_external_link(std::string_view uri) {
  std::string scheme;
  std::string_view rest;
  if (!split_scheme(uri, scheme, rest)) return false;
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace kelvora
