#include "commands/provisioning.h"

namespace kelvora::commands {

std::vector<std::filesystem::path> provisioning_places(const std::optional<std::filesystem::path>& program_folder,
                                                       const std::optional<std::filesystem::path>& app_folder) {
  std::vector<std::filesystem::path> places;
  for (const auto* folder : {&program_folder, &app_folder}) {
    if (*folder && !(*folder)->empty()) places.push_back(**folder / kProvisioningFileName);
  }
  return places;
}

}  // namespace kelvora::commands
