#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "bridge/result.h"

namespace kelvora {

struct PrintLabelSilentArgs {
  std::string label_png_base64;
  float width_mm = 0;
  float height_mm = 0;
  std::string printer_name;
  std::uint32_t copies = 0;
};

// The bodies of the shell's eight native commands. One implementation per platform; the
// bridge decodes the arguments and encodes the results.
class NativeCommands {
 public:
  virtual ~NativeCommands() = default;

  virtual Result<std::vector<std::string>> list_printers() = 0;
  virtual Result<std::string> print_label_html(const std::string& html) = 0;
  virtual Result<Unit> print_label_silent(const PrintLabelSilentArgs& args) = 0;
  virtual Result<Unit> secret_set(const std::string& key, const std::string& value) = 0;
  virtual Result<std::optional<std::string>> secret_get(const std::string& key) = 0;
  virtual Result<Unit> secret_delete(const std::string& key) = 0;
  virtual Result<std::optional<std::string>> provisioning_read() = 0;
  virtual Result<Unit> provisioning_consume() = 0;
};

namespace bridge {

// Adds the eight commands to the table. Arguments are decoded in table order; the first
// failing argument ends the request before the body runs. `commands` must outlive `dispatcher`.
void register_commands(Dispatcher& dispatcher, NativeCommands& commands);

}  // namespace bridge
}  // namespace kelvora
