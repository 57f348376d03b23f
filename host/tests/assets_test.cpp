/*
 * Checks how an asset table packed with Brotli is served: which entry a request path resolves to,
 * with which MIME type and which unpacked bytes. The fixture compresses a small site in its
 * constructor and builds the table from it, and the tests then give that table, an empty one or a
 * broken one to a store. The last test looks at the response headers and the MIME lookup without a
 * store.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assets.h"

namespace {

using kelvora::AssetStore;
using kelvora::EmbeddedAsset;

std::vector<std::uint8_t> pack(const std::string& s) {
  // The buffer must hold the worst case, since incompressible input can come out longer than it
  // went in.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(s.size()) + 16);
  size_t size = out.size();
  // size is the capacity going in and the compressed length coming out, which the resize below
  // depends on.
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                        reinterpret_cast<const std::uint8_t*>(s.data()), &size, out.data());
  out.resize(size);
  return out;
}

class AssetStoreTest : public ::testing::Test {
 protected:
  AssetStoreTest() {
    add("/index.html", "<html>root</html>");
    add("/about.html", "<html>about</html>");
    add("/docs/index.html", "<html>docs</html>");
    add("/assets/index-x1.js", "console.log(1)");
    add("/assets/index-x1.css", "body{}");
    // The explicit length keeps the two trailing NULs; built from the bare literal, the string
    // would stop at the first one, after 8 bytes.
    add("/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    // Filled after the last add(): the vectors no longer grow, so anything an entry refers to in
    // them stays where it is.
    for (size_t i = 0; i < names_.size(); ++i) table_.push_back({names_[i], packed_[i], sizes_[i]});
  }
  void add(std::string path, std::string body) {
    names_.push_back(std::move(path));
    packed_.push_back(pack(body));
    // The unpacked length, which the table carries next to the compressed bytes.
    sizes_.push_back(body.size());
  }

  std::vector<std::string> names_;
  std::vector<std::vector<std::uint8_t>> packed_;
  std::vector<size_t> sizes_;
  std::vector<EmbeddedAsset> table_;
};

TEST_F(AssetStoreTest, FallbackAndMimeTypes) {
  AssetStore store(table_);
  struct Case {
    const char* request;
    const char* served;
    const char* mime;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},          // path + ".html"
      {"/docs", "/docs/index.html", "text/html"},      // path + "/index.html"
      {"/docs/", "/docs/index.html", "text/html"},
      {"/setup", "/index.html", "text/html"},          // any route shows the page
      {"/cockpit/deep/path", "/index.html", "text/html"},
      {"/../etc/passwd", "/index.html", "text/html"},  // a lookup key, never a file path
      {"/assets/index-x1.js", "/assets/index-x1.js", "text/javascript"},
      {"/assets/index-x1.css", "/assets/index-x1.css", "text/css"},
      {"/logo.png", "/logo.png", "image/png"},
  };
  for (const auto& c : cases) {
    auto got = store.serve(c.request);
    ASSERT_TRUE(got) << c.request;
    EXPECT_EQ(got->path, c.served) << c.request;
    EXPECT_EQ(got->mime, c.mime) << c.request;
  }
  EXPECT_EQ(store.serve("/about")->body, "<html>about</html>");
  EXPECT_EQ(store.serve("/logo.png")->body.size(), 10u);  // binary bytes survive, NULs included
}

TEST_F(AssetStoreTest, NothingToServe) {
  // An empty table has no /index.html, so even the fallback finds nothing.
  EXPECT_FALSE(AssetStore({}).serve("/"));
  // Corrupt compressed data is refused, not served half-decoded.
  std::vector<std::uint8_t> junk = {1, 2, 3, 4};
  // The entry claims 100 unpacked bytes, but its four bytes do not decode to that.
  std::vector<EmbeddedAsset> bad = {{"/index.html", junk, 100}};
  EXPECT_FALSE(AssetStore(bad).serve("/"));
}

TEST(AssetHeaders, EveryResponseCarriesTheExactPolicy) {
  // Without this flag the test would pass when the header is missing, as the comparison in the
  // loop would not run.
  bool found = false;
  for (const auto& h : kelvora::asset_response_headers()) {
    if (h.name == "Content-Security-Policy") {
      found = true;
      EXPECT_EQ(h.value,
                "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
                "img-src 'self' data: asset: https:; font-src 'self' data:; connect-src 'self' https: http:");
    }
  }
  EXPECT_TRUE(found);
  // The extension is matched without regard to case, and an unknown one gets the generic binary
  // type.
  EXPECT_EQ(kelvora::mime_type_for("/x.SVG"), "image/svg+xml");
  EXPECT_EQ(kelvora::mime_type_for("/x.bin"), "application/octet-stream");
}

}  // namespace
