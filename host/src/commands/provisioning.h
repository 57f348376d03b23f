#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.h"

namespace kelvora::commands {

inline constexpr std::string_view kProvisioningFileName = "provisioning.json";

// Where a provisioning file may be, in the order it is looked for: beside the program, then in
// the per-user application folder. A folder that is unknown (empty) is left out.
std::vector<std::filesystem::path> provisioning_places(const std::optional<std::filesystem::path>& program_folder,
                                                       const std::optional<std::filesystem::path>& app_folder);

// Where an administrator drops one provisioning file for every kiosk user of a PC:
// <folder>/<app id>/provisioning.json in each system configuration folder, in order.
std::vector<std::filesystem::path> system_provisioning_places(const std::vector<std::filesystem::path>& config_folders,
                                                              std::string_view app_id);

// Marker in the per-user folder: the system-wide file was taken over once (its text names the
// file it came from). Removing the user's folder resets it with everything else.
inline constexpr std::string_view kSystemProvisioningMarker = ".system-provisioning-adopted";

enum class Adoption { nothing_to_do, copied, user_file_kept };

// The file steps the adoption is made of, given by the platform layer (platform/native_parts.h
// states each one's contract): this code names no platform.
struct FileSteps {
  Result<bool> (*is_present)(const std::filesystem::path& path);
  Result<Unit> (*make_private_folder)(const std::filesystem::path& folder);
  Result<std::string> (*read_file)(const std::filesystem::path& file);
  Result<Unit> (*write_file)(const std::filesystem::path& file, std::string_view bytes);
};

// At a user's first start, copies the first system-wide provisioning file that exists into the
// user's application folder, readable by the user alone, where the kiosk applies and deletes it
// like one dropped there by hand; the system file stays for the PC's other users. It happens
// once per user: a marker remembers it. A provisioning file already in the user's folder wins
// and is left as it is. Nothing is marked while no system file exists, or when the copy fails
// (the next start tries again). A system file that is there but out of this user's reach (it, or
// a folder on its way, may not be read) is an error naming it, never taken for no file.
Result<Adoption> adopt_system_provisioning(const FileSteps& files, const std::vector<std::filesystem::path>& system_places,
                                           const std::filesystem::path& app_folder);

}  // namespace kelvora::commands
