#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvora {

// One file of the built UI, stored Brotli-compressed inside the program.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-abc.js"
  std::span<const std::uint8_t> brotli;
  std::size_t size = 0;   // decompressed size
};

struct ServedAsset {
  std::string path;  // the asset actually served (after fallback)
  std::string mime;
  std::string body;  // decompressed bytes
};

std::string_view mime_type_for(std::string_view path);

// Serves embedded assets by request path, with the fallback of the shell: the path itself, then
// path + ".html", path + "/index.html", and finally "/index.html".
class AssetStore {
 public:
  explicit AssetStore(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  const EmbeddedAsset* find(std::string_view path) const;
  // Resolves a request path (no query or fragment) to an asset. Nothing when even
  // "/index.html" is missing or the asset cannot be decompressed.
  std::optional<ServedAsset> serve(std::string_view request_path) const;

 private:
  std::span<const EmbeddedAsset> assets_;
};

// Headers sent with every embedded asset (the content security policy among them).
struct Header {
  std::string_view name;
  std::string_view value;
};
std::span<const Header> asset_response_headers();

// Decompresses a whole Brotli stream; nothing when it is corrupt or not exactly `expected` bytes.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data, std::size_t expected);

// The UI compiled into this program (generated at build time).
std::span<const EmbeddedAsset> embedded_ui_assets();

}  // namespace kelvora
