#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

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

TEST(UrlScope, MalformedPatternIsAConfigurationError) {
  for (std::string_view bad : {"*.kelvora.app/**", "https://", "https://host:99999/"}) {
    const std::array<std::string_view, 1> patterns = {bad};
    EXPECT_THROW(UrlScope{patterns}, std::invalid_argument) << bad;
  }
}

}  // namespace
