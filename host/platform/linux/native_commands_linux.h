#pragma once

#include "bridge/commands.h"
#include "core/known_folders.h"

namespace kelvora::platform {

// The eight native commands on Linux: CUPS for printers, xdg-open as the launcher, the Secret
// Service for credentials, XDG folders for the provisioning file.
class LinuxNativeCommands final : public NativeCommands {
 public:
  explicit LinuxNativeCommands(KnownFolders folders) : folders_(std::move(folders)) {}

  Result<std::vector<std::string>> list_printers() override;
  Result<std::string> print_label_html(const std::string& html) override;
  Result<Unit> print_label_silent(const PrintLabelSilentArgs& args) override;
  Result<Unit> secret_set(const std::string& key, const std::string& value) override;
  Result<std::optional<std::string>> secret_get(const std::string& key) override;
  Result<Unit> secret_delete(const std::string& key) override;
  Result<std::optional<std::string>> provisioning_read() override;
  Result<Unit> provisioning_consume() override;

 private:
  KnownFolders folders_;
};

}  // namespace kelvora::platform
