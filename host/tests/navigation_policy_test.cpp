/*
 * Pins down two URL rules with spellings to accept and to refuse: may_navigate decides what may
 * load, and is_external_link judges a link by its scheme. Both take plain strings, and the tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "core/navigation_policy.h"

namespace {

TEST(NavigationPolicy, OnlyTheEmbeddedOriginLoads) {
  struct Case {
    const char* uri;
    bool allowed;
  };
  const Case cases[] = {
      {"kelvora://localhost/", true},
      {"kelvora://localhost", true},
      {"kelvora://localhost/setup?x=1#y", true},
      {"KELVORA://LOCALHOST/cockpit", true},
      {"about:blank", true},
      {"kelvora://localhost.evil.com/", false},
      {"kelvora://localhost@evil.com/", false},
      {"kelvora://evil/", false},
      {"kelvora://localhost:8080/", false},
      {"https://localhost/", false},
      {"http://example.com/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>1</script>", false},
      {"javascript:alert(1)", false},
      {"about:srcdoc", false},
      {"", false},
      {"localhost/", false},
      // Other spellings of the host are other origins: only the bare "localhost" is ours.
      {"kelvora://localhost./", false},
      {"kelvora://%6cocalhost/", false},
      {"kelvora://local%68ost/setup", false},
      {"kelvora://localhost\\@evil.com/", false},
      {"kelvora://evil.com\\@localhost/", false},
      {"kelvora://evil.com\\localhost/", false},
      {"kelvora:\\\\localhost\\", false},
      {"kelvora://\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54/", false},  // full-width
      {"kelvora://loc\u0430lhost/", false},                                                 // Cyrillic "a"
      {"kelvora://localhost\u3002/", false},                                                // ideographic full stop
  };
  // EXPECT rather than ASSERT, so one wrong entry does not hide those after it; the streamed URI
  // names the entry that failed.
  for (const auto& c : cases) EXPECT_EQ(kelvora::may_navigate(c.uri), c.allowed) << c.uri;
}

TEST(NavigationPolicy, ExternalLinksByScheme) {
  EXPECT_TRUE(kelvora::is_external_link("https://example.com/a"));
  EXPECT_TRUE(kelvora::is_external_link("HTTP://example.com"));
  EXPECT_TRUE(kelvora::is_external_link("mailto:a@b.c"));
  EXPECT_TRUE(kelvora::is_external_link("tel:+3312345678"));
  EXPECT_FALSE(kelvora::is_external_link("file:///etc/passwd"));
  EXPECT_FALSE(kelvora::is_external_link("javascript:alert(1)"));
  EXPECT_FALSE(kelvora::is_external_link("-https://x"));
  EXPECT_FALSE(kelvora::is_external_link("kelvora://localhost/"));
}

}  // namespace
