#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvora::commands {

inline constexpr std::string_view kProvisioningFileName = "provisioning.json";

// Where a provisioning file may be, in the order it is looked for: beside the program, then in
// the per-user application folder. A folder that is unknown (empty) is left out.
std::vector<std::filesystem::path> provisioning_places(const std::optional<std::filesystem::path>& program_folder,
                                                       const std::optional<std::filesystem::path>& app_folder);

}  // namespace kelvora::commands
