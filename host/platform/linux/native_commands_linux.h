#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "bridge/commands.h"
#include "core/known_folders.h"
#include "platform/native_parts.h"
#include "printers_cups.h"
#include "secrets_libsecret.h"

namespace kelvora::platform {

struct LinuxCommandOptions {
  // The folder of the running program (the first place of the provisioning file).
  std::function<std::optional<std::filesystem::path>()> program_folder = platform::program_folder;
  // How long a credential command waits for the Secret Service.
  std::chrono::seconds secret_timeout{30};
  // Hands a written label page to the kiosk's own print view (on the main thread) and returns
  // at once. Unset: the page is written and the command fails, as no print view is there.
  std::function<Result<Unit>(const std::filesystem::path&)> print_page;
};

// The eight native commands on Linux: CUPS for printers, the kiosk's own print view for label
// pages (no outside program), the Secret Service for credentials, XDG folders for the provisioning file. Label
// files go to "<temp>/kelvora-labels". The printing commands may run on one thread while the
// others run on another: the two groups share only what is fixed at construction.
class LinuxNativeCommands final : public NativeCommands {
 public:
  explicit LinuxNativeCommands(KnownFolders folders, LinuxCommandOptions options = {});

  Result<std::vector<std::string>> list_printers() override;
  Result<std::string> print_label_html(const std::string& html) override;
  Result<Unit> print_label_silent(const PrintLabelSilentArgs& args) override;
  Result<Unit> secret_set(const std::string& key, const std::string& value) override;
  Result<std::optional<std::string>> secret_get(const std::string& key) override;
  Result<Unit> secret_delete(const std::string& key) override;
  Result<std::optional<std::string>> provisioning_read() override;
  Result<Unit> provisioning_consume() override;

 private:
  std::filesystem::path label_folder() const;
  std::vector<std::filesystem::path> provisioning_places() const;

  KnownFolders folders_;
  LinuxCommandOptions options_;
  CupsPrinterDirectory printers_;
  LibsecretVault vault_;
};

}  // namespace kelvora::platform
