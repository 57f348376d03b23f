#pragma once

#include "platform/native_parts.h"

namespace kelvora::platform {

// Opens files with the default application GIO finds for their type (the shared MIME database
// and the XDG "mimeapps.list" files), started directly, without xdg-open and without waiting:
// on a bare window manager xdg-open would run the browser in the foreground until it quits.
class DefaultAppLauncher final : public FileLauncher {
 public:
  Result<Unit> open(const std::filesystem::path& file) override;
};

}  // namespace kelvora::platform
