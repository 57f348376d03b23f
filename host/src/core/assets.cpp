/*
 * Serves the embedded UI from a table of Brotli-compressed files. A request path is normalised,
 * matched through a chain of fallbacks, and the hit is decompressed afresh on each call. The
 * result owns its strings, while find returns a pointer into the caller's table, which must
 * outlive the store.
 */
#include "core/assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

#include "core/app_identity.h"

namespace kelvora {
namespace {

// Only `s` is folded to lower case, so `suffix` must already be lower case.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = s[s.size() - suffix.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // The dot is part of each entry, so "x.mjs" does not match ".js" and the order of the table does
  // not matter.
  for (const auto& [ext, mime] : kTypes) {
    if (ends_with_ci(path, ext)) return mime;
  }
  return "application/octet-stream";
}

const EmbeddedAsset* AssetStore::find(std::string_view path) const {
  for (const auto& a : assets_) {
    if (a.path == path) return &a;
  }
  return nullptr;
}

std::optional<ServedAsset> AssetStore::serve(std::string_view request_path) const {
  std::string path(request_path.empty() ? "/" : request_path);
  if (path.front() != '/') path.insert(path.begin(), '/');
  // "/setup/" and "/setup" resolve alike.
  std::string trimmed = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;

  const EmbeddedAsset* hit = find(path);
  if (hit == nullptr) hit = find(trimmed + ".html");
  // The root is emptied first, otherwise "/" would look for "//index.html". For "/setup/" this
  // step tries "/setup/index.html".
  if (hit == nullptr) hit = find((trimmed == "/" ? std::string() : trimmed) + "/index.html");
  if (hit == nullptr) hit = find("/index.html");
  if (hit == nullptr) return std::nullopt;

  auto body = brotli_decompress(hit->brotli, hit->size);
  if (!body) return std::nullopt;
  // The type follows the asset found, not the request: "/setup" answered by "/setup.html" is
  // text/html.
  return ServedAsset{std::string(hit->path), std::string(mime_type_for(hit->path)), std::move(*body)};
}

std::span<const Header> asset_response_headers() {
  // Static storage keeps the returned span valid after the function ends.
  static constexpr std::array<Header, 3> kHeaders{{
      {"Content-Security-Policy", kContentSecurityPolicy},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-cache"},
  }};
  return kHeaders;
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data, std::size_t expected) {
  std::string out(expected, '\0');
  // Holds the buffer's capacity going in and the bytes written coming out. A longer stream does
  // not fit and fails in the decoder; a shorter one succeeds there and is caught by the size
  // comparison.
  size_t decoded = expected;
  auto result = BrotliDecoderDecompress(data.size(), data.data(), &decoded,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != expected) return std::nullopt;
  return out;
}

}  // namespace kelvora
