#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/app_identity.h"
#include "facilities/url_scope.h"

namespace {

using kelvora::facilities::parse_url;
using kelvora::facilities::UrlScope;

struct Case {
  const char* url;
  bool allowed;
};

TEST(UrlScope, ShippedListAllowsEveryHttpAndHttpsUrlAndNothingElse) {
  UrlScope scope(kelvora::kHttpAllowList);
  const Case cases[] = {
      {"https://inventory.example.org/api/renters?per_page=1", true},
      {"http://127.0.0.1:8080/kiosk/scan", true},
      {"HTTPS://Inventory.Example.ORG/", true},
      {"http://[::1]:9000/x", true},
      {"ftp://files.example.org/a", false},
      {"file:///etc/passwd", false},
      {"data:text/plain,hello", false},
      {"javascript:alert(1)", false},
      {"mock://festival/renters", false},
      {"kelvora://localhost/index.html", false},
      // URLs that parsers read differently, or that name no host, are no URL at all.
      {"https://example.org\\@evil.test/", false},
      {"https://example.org/a\\b", false},
      {"https://example.org/a%2Fb", false},
      {"https://example.org/a%5cb", false},
      {"https://a\u200Db.example.org/", false},  // a joiner with no place in a name
      {"https://example.org/search?q=a\\b%2Fc", true},  // the query is not a path
  };
  for (const auto& c : cases) {
    auto checked = scope.check(c.url);
    EXPECT_EQ(checked.ok(), c.allowed) << c.url << " → " << (checked.ok() ? "allowed" : checked.error());
  }
}

TEST(UrlScope, MatchesParsedHostPortAndPathRatherThanText) {
  const std::array<std::string_view, 3> patterns = {
      "https://*.kelvora.app/**",
      "http://127.0.0.1:8080/api/*/items",
      "https://files.kelvora.app:*/public/**",
  };
  UrlScope scope(patterns);
  const Case cases[] = {
      {"https://eu.kelvora.app/kiosk/scan", true},
      {"https://a.b.kelvora.app/", true},
      {"https://EU.Kelvora.App/x", true},
      {"https://kelvora.app/", false},                      // the wildcard needs a subdomain
      {"https://eu.kelvora.app.evil.test/", false},         // look-alike prefix
      {"https://eu.kelvora.app@evil.test/", false},         // user info, real host evil.test
      {"https://evil.test/?next=https://eu.kelvora.app/", false},
      {"https://evil.test/eu.kelvora.app/", false},
      {"https://eu.kelvora.app:8443/", false},              // not the default port
      {"https://eu.kelvora.app:443/", true},                // the default port, spelled out
      {"http://eu.kelvora.app/", false},                    // scheme
      {"http://127.0.0.1:8080/api/v2/items", true},
      {"http://127.0.0.1:8080/api/v2/extra/items", false},  // "*" stays within one segment
      {"http://127.0.0.1:8080/api/v2/../../admin/items", false},
      {"http://127.0.0.1:8080/other/../api/v2/items", true},  // dot segments resolved first
      {"http://127.0.0.1:8081/api/v2/items", false},
      {"https://files.kelvora.app:9443/public/a/b.png", true},
      {"https://files.kelvora.app:9443/private/a", false},
      // Escapes of unreserved characters are those characters: "%2e%2e" is a ".." segment.
      {"http://127.0.0.1:8080/api/%2e%2e/items", false},
      {"http://127.0.0.1:8080/api/%2E%2e/%2e/items", false},
      {"http://127.0.0.1:8080/api/v2/%2e%2e/%2E%2E/admin/items", false},
      {"http://127.0.0.1:8080/api/%76%32/items", true},
      {"http://127.0.0.1:8080/other/.%2e/api/v2/items", true},
      // Encoded or literal slashes and backslashes never reach the matcher.
      {"http://127.0.0.1:8080/api/a%2fb/items", false},
      {"http://127.0.0.1:8080/api/a%2F..%2F..%2Fadmin/items", false},
      {"http://127.0.0.1:8080/api/a%5C..%5C..%5Cadmin/items", false},
      {"http://127.0.0.1:8080/api/v2\\..\\..\\admin/items", false},
      // A "%" that starts no escape could join what follows into one: "%%32%65" is "%2e" once
      // decoded, which a server decodes again.
      {"https://files.kelvora.app:9443/public/%%32%65%%32%65/private/a", false},
      {"https://evil.test\\@eu.kelvora.app/", false},
      // A final dot names the same host; it does not make another one match.
      {"https://eu.kelvora.app./x", true},
      {"https://eu.kelvora.app.evil.test./", false},
      {"https://kelvora.app./", false},
      {"https://eu%7F.kelvora.app/", false},  // a control character makes no name
      // The host is decoded before it is matched, and requested decoded.
      {"https://%65u.kelvora.app/x", true},
      {"https://eu.kelvora.app%2eevil.test/", false},
      {"https://evil.test%2f.kelvora.app/", false},
      // International names are matched in their ASCII form, the one that is requested.
      {"https://\uFF45\uFF55.kelvora.app/", true},               // full-width "eu"
      {"https://eu.\uFF4B\uFF45\uFF4C\uFF56\uFF4F\uFF52\uFF41.app/", true},
      {"https://eu.kelvor\u0430.app/", false},                    // Cyrillic "a"
      {"https://eu.kelvora.app\u3002evil.test/", false},          // ideographic full stop
      {"https://xn--e-6la.kelvora.app/", true},
  };
  for (const auto& c : cases) {
    auto checked = scope.check(c.url);
    EXPECT_EQ(checked.ok(), c.allowed) << c.url << " → " << (checked.ok() ? "allowed" : checked.error());
  }
}

TEST(UrlScope, RefusalTextsNameTheUrl) {
  const std::array<std::string_view, 1> patterns = {"https://*.kelvora.app/**"};
  UrlScope scope(patterns);
  auto refused = scope.check("https://evil.test/steal");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "URL not allowed by the HTTP allow-list: https://evil.test/steal");
  auto invalid = scope.check("not a url");
  ASSERT_FALSE(invalid.ok());
  EXPECT_TRUE(invalid.error().starts_with("invalid URL not a url: ")) << invalid.error();
}

TEST(UrlScope, RequestsTheNormalizedUrl) {
  auto parsed = parse_url("HTTP://Example.COM:80/a/./b/../c?q=1");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().host, "example.com");
  EXPECT_EQ(parsed.value().port, 80u);
  EXPECT_EQ(parsed.value().path, "/a/c");
  EXPECT_EQ(parsed.value().normalized.find("/./"), std::string::npos);
  EXPECT_EQ(parsed.value().normalized.find(".."), std::string::npos);
}

TEST(UrlScope, RequestsWhatWasMatched) {
  struct Normalized {
    const char* url;
    const char* host;
    const char* path;
    const char* normalized;
  };
  const Normalized cases[] = {
      {"https://eu.kelvora.app/a/%7e%41/%2e%2e/b%3f?x=%2e%2e", "eu.kelvora.app", "/a/b%3f",
       "https://eu.kelvora.app/a/b%3f?x=%2e%2e"},
      {"https://%65u.kelvora.app/%2e", "eu.kelvora.app", "/", "https://eu.kelvora.app/"},
      {"https://\uFF45\uFF55.kelvora.app/", "eu.kelvora.app", "/", "https://eu.kelvora.app/"},
      {"https://b\u00FCcher.example/", "xn--bcher-kva.example", "/", "https://xn--bcher-kva.example/"},
      {"https://eu.kelvora.app./x", "eu.kelvora.app", "/x", "https://eu.kelvora.app./x"},
      // libcurl writes escapes in lower case and reads an escaped number as an address.
      {"https://eu.kelvora.app/%A2", "eu.kelvora.app", "/%a2", "https://eu.kelvora.app/%a2"},
      {"http://%32/", "0.0.0.2", "/", "http://0.0.0.2/"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_url(c.url);
    ASSERT_TRUE(parsed.ok()) << c.url << ": " << parsed.error();
    EXPECT_EQ(parsed.value().host, c.host) << c.url;
    EXPECT_EQ(parsed.value().path, c.path) << c.url;
    EXPECT_EQ(parsed.value().normalized, c.normalized) << c.url;
  }
  const std::pair<const char*, const char*> refusals[] = {
      {"https://example.org/a%2Fb", "encoded slash or backslash in the path"},
      {"https://example.org/a%zz", "a \"%\" that starts no escape in the path"},
      {"https://example.org../", "empty label in the host name"},
      {"https://ex%7Fample.org/", "invalid character in the host name"},
  };
  for (const auto& [url, reason] : refusals) {
    auto refused = parse_url(url);
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error(), std::string("invalid URL ") + url + ": " + reason);
  }
}

TEST(UrlScope, MalformedPatternIsAConfigurationError) {
  for (std::string_view bad : {"*.kelvora.app/**", "https://", "https://host:99999/"}) {
    const std::array<std::string_view, 1> patterns = {bad};
    EXPECT_THROW(UrlScope{patterns}, std::invalid_argument) << bad;
  }
}

}  // namespace
