/*
 * Turns environment variables into the folders the program uses, with fixed defaults for those
 * that are unset. Single folders are read through env_path(), while config_dirs() splits a search
 * list and applies the same absolute-path rule to each entry. Paths are only computed here:
 * nothing is created or checked on disk.
 */
#include "core/known_folders.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/app_identity.h"

namespace kelvora {
namespace {

std::filesystem::path env_path(const char* name) {
  const char* value = std::getenv(name);
  // XDG says relative values are invalid and must be ignored.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::filesystem::path home() {
  auto h = env_path("HOME");
  return h.empty() ? std::filesystem::path("/") : h;
}

std::vector<std::filesystem::path> config_dirs() {
  std::vector<std::filesystem::path> dirs;
  const char* value = std::getenv("XDG_CONFIG_DIRS");
  std::string_view list = value != nullptr ? value : "";
  // Empty and relative entries are skipped and the order is kept: "/a::b:/c" gives /a and /c. The
  // last entry has no colon after it, so `end` is npos and the list becomes empty.
  while (!list.empty()) {
    const auto end = list.find(':');
    const auto entry = list.substr(0, end);
    if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
  }
  if (dirs.empty()) dirs.emplace_back("/etc/xdg");
  return dirs;
}

}  // namespace

std::filesystem::path temp_folder() {
  auto t = env_path("TMPDIR");
  return t.empty() ? std::filesystem::path("/tmp") : t;
}

std::filesystem::path state_folder() {
  auto state = env_path("XDG_STATE_HOME");
  if (state.empty()) state = home() / ".local" / "state";
  return state / std::string(kAppId);
}

KnownFolders KnownFolders::from_environment() {
  auto data = env_path("XDG_DATA_HOME");
  if (data.empty()) data = home() / ".local" / "share";
  auto cache = env_path("XDG_CACHE_HOME");
  if (cache.empty()) cache = home() / ".cache";
  const std::string id(kAppId);
  return KnownFolders{data / id, cache / id, temp_folder(), config_dirs()};
}

}  // namespace kelvora
