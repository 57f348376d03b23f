#include "native_commands_linux.h"

namespace kelvora::platform {
namespace {
Error not_built(const char* what) { return fail(std::string(what) + " is not available in this build"); }
}  // namespace

Result<std::vector<std::string>> LinuxNativeCommands::list_printers() { return not_built("list_printers"); }
Result<std::string> LinuxNativeCommands::print_label_html(const std::string&) { return not_built("print_label_html"); }
Result<Unit> LinuxNativeCommands::print_label_silent(const PrintLabelSilentArgs&) {
  return not_built("print_label_silent");
}
Result<Unit> LinuxNativeCommands::secret_set(const std::string&, const std::string&) { return not_built("secret_set"); }
Result<std::optional<std::string>> LinuxNativeCommands::secret_get(const std::string&) {
  return not_built("secret_get");
}
Result<Unit> LinuxNativeCommands::secret_delete(const std::string&) { return not_built("secret_delete"); }
Result<std::optional<std::string>> LinuxNativeCommands::provisioning_read() { return not_built("provisioning_read"); }
Result<Unit> LinuxNativeCommands::provisioning_consume() { return not_built("provisioning_consume"); }

}  // namespace kelvora::platform
