/*
 * Builds candidate paths without looking at the disk. Input order is kept, and it matters:
 * adopt_system_provisioning takes the first place that has a file.
 */
#include "commands/provisioning.h"

namespace kelvora::commands {

std::vector<std::filesystem::path> provisioning_places(const std::optional<std::filesystem::path>& program_folder,
                                                       const std::optional<std::filesystem::path>& app_folder) {
  std::vector<std::filesystem::path> places;
  for (const auto* folder : {&program_folder, &app_folder}) {
    // An empty folder must be skipped, because joining it would give a relative path, resolved
    // against the current directory.
    if (*folder && !(*folder)->empty()) places.push_back(**folder / kProvisioningFileName);
  }
  return places;
}

std::vector<std::filesystem::path> system_provisioning_places(const std::vector<std::filesystem::path>& config_folders,
                                                              std::string_view app_id) {
  std::vector<std::filesystem::path> places;
  for (const auto& folder : config_folders) {
    if (!folder.empty()) places.push_back(folder / app_id / kProvisioningFileName);
  }
  return places;
}

}  // namespace kelvora::commands
