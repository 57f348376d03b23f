// The PC-wide provisioning file taken over at a user's first start (see provisioning.h); the
// file work goes through the file steps the caller hands in.
#include <system_error>

#include "commands/provisioning.h"

namespace kelvora::commands {

Result<Adoption> adopt_system_provisioning(const FileSteps& files, const std::vector<std::filesystem::path>& system_places,
                                           const std::filesystem::path& app_folder) {
  const auto marker = app_folder / kSystemProvisioningMarker;
  auto marked = files.is_present(marker);
  if (!marked.ok()) return fail("cannot read " + marker.string() + ": " + marked.error());
  if (marked.value()) return Adoption::nothing_to_do;

  // The first place that has a file decides. One this user cannot even look at (typically a
  // folder created by root under umask 077) is reported, not taken for none: the counter would
  // otherwise wait on its setup screen with no word of why, or take a later place's file.
  const std::filesystem::path* source = nullptr;
  for (const auto& place : system_places) {
    auto present = files.is_present(place);
    if (!present.ok()) return fail("cannot read " + place.string() + ": " + present.error());
    if (present.value()) {
      source = &place;
      break;
    }
  }
  if (source == nullptr) return Adoption::nothing_to_do;

  if (auto folder = files.make_private_folder(app_folder); !folder.ok())
    return fail("cannot create " + app_folder.string() + ": " + folder.error());

  // Written beside the target and renamed over it, so that a crash never leaves half a file that
  // the kiosk would then try to apply.
  const auto write_whole = [&files](const std::filesystem::path& file, const std::string& text) -> Result<Unit> {
    const auto temp = std::filesystem::path(file.string() + ".part");
    if (auto written = files.write_file(temp, text); !written.ok())
      return fail("cannot write " + temp.string() + ": " + written.error());
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
      std::filesystem::remove(temp, ec);
      return fail("cannot write " + file.string() + ": " + ec.message());
    }
    return ok();
  };

  auto adoption = Adoption::user_file_kept;
  const auto target = app_folder / kProvisioningFileName;
  auto kept = files.is_present(target);
  if (!kept.ok()) return fail("cannot read " + target.string() + ": " + kept.error());
  if (!kept.value()) {
    auto text = files.read_file(*source);
    if (!text.ok()) return fail("cannot read " + source->string() + ": " + text.error());
    if (auto written = write_whole(target, text.value()); !written.ok()) return Error{written.error()};
    adoption = Adoption::copied;
  }
  if (auto marked = write_whole(marker, source->string() + "\n"); !marked.ok()) return Error{marked.error()};
  return adoption;
}

}  // namespace kelvora::commands
