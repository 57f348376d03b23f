#pragma once

#include <array>
#include <string_view>

namespace kelvora {

// Build-time identity and security configuration of the shell.
inline constexpr std::string_view kProductName = "Kelvora Kiosk";
inline constexpr std::string_view kVersion = "2.3.30";
// Names the per-user application folder and the web profile.
inline constexpr std::string_view kAppId = "com.kelvora.kiosk";

// Fixed origin of the embedded UI; it never changes so local storage is found again.
inline constexpr std::string_view kAssetScheme = "kelvora";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAssetOrigin = "kelvora://localhost";
inline constexpr std::string_view kStartUrl = "kelvora://localhost/";

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: asset: https:; font-src 'self' data:; connect-src 'self' https: http:";

struct MainWindowConfig {
  std::string_view label = "main";
  std::string_view title = kProductName;
  int width = 1280;
  int height = 800;
  bool decorated = true;
  bool fullscreen = false;
  bool resizable = true;
};
inline constexpr MainWindowConfig kMainWindow{};

// URL scope of the HTTP facility: "<scheme>://<host glob>/<path glob>".
inline constexpr std::array<std::string_view, 4> kHttpAllowList = {
    "https://**",
    "http://**",
    "https://*.kelvora.app/**",
    "https://*.kelvora.eu/**",
};

}  // namespace kelvora
