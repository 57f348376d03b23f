#pragma once

#include <filesystem>
#include <vector>

namespace kelvora {

// The shell's known folders, resolved from the XDG base directories so that a test can
// isolate a run by pointing XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR elsewhere.
struct KnownFolders {
  std::filesystem::path app_data;   // $XDG_DATA_HOME/<app id>: provisioning file, databases, profile
  std::filesystem::path app_cache;  // $XDG_CACHE_HOME/<app id>: web cache
  std::filesystem::path temp;       // $TMPDIR or /tmp: crash log, label files
  // $XDG_CONFIG_DIRS or /etc/xdg, most important first: where an administrator puts settings
  // for every user of the PC.
  std::vector<std::filesystem::path> system_config;

  static KnownFolders from_environment();
};

// The user's temporary folder alone.
std::filesystem::path temp_folder();

// The application's private state folder, $XDG_STATE_HOME/<app id> (by default
// ~/.local/state/<app id>): the crash log, kept across reboots.
std::filesystem::path state_folder();

}  // namespace kelvora
