#pragma once

#include "platform/native_parts.h"

namespace kelvora::platform {

// Opens files with `xdg-open <file>` (looked up in PATH, started without a shell). The file's
// path is always absolute, so it can never be taken for an option.
class XdgFileLauncher final : public FileLauncher {
 public:
  Result<Unit> open(const std::filesystem::path& file) override;
};

}  // namespace kelvora::platform
