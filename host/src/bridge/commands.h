#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// Where a command's body runs once its arguments are decoded. A runner calls `body` once, on
// any thread, and gives its answer to `reply`; a body never throws. The name says which command
// it is, so that a platform may keep slow outside services apart from each other.
using CommandRunner = std::function<void(std::string_view name, std::function<Answer()> body, Reply reply)>;

// The commands that go to the printing system or open the label with the default application.
bool is_printing_command(std::string_view name);

// Adds the eight commands to the table. Arguments are decoded in table order, on the
// dispatcher's thread; the first failing argument ends the request before the body runs.
// Without a runner the bodies run at once on the dispatcher's thread. `commands` must outlive
// `dispatcher`, and so must every body a runner still holds.
void register_commands(Dispatcher& dispatcher, NativeCommands& commands, CommandRunner run = {});

}  // namespace bridge
}  // namespace kelvora
