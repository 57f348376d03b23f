#include "commands/provisioning.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/write_all.h"

namespace kelvora::commands {
namespace {

Result<std::string> read_whole(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot read " + file.string() + ": " + std::strerror(errno));
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      return fail("cannot read " + file.string() + ": " + std::strerror(err));
    }
  }
  ::close(fd);
  return text;
}

// Written beside the target and renamed over it, so that a crash never leaves half a file that
// the kiosk would then try to apply.
Result<Unit> write_private(const std::filesystem::path& file, const std::string& text) {
  const auto temp = file.string() + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot write " + temp + ": " + std::strerror(errno));
  int err = write_all(fd, text);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  ::close(fd);
  if (err == 0 && ::rename(temp.c_str(), file.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return fail("cannot write " + file.string() + ": " + std::strerror(err));
  }
  return ok();
}

}  // namespace

std::vector<std::filesystem::path> provisioning_places(const std::optional<std::filesystem::path>& program_folder,
                                                       const std::optional<std::filesystem::path>& app_folder) {
  std::vector<std::filesystem::path> places;
  for (const auto* folder : {&program_folder, &app_folder}) {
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

Result<Adoption> adopt_system_provisioning(const std::vector<std::filesystem::path>& system_places,
                                           const std::filesystem::path& app_folder) {
  std::error_code ec;
  const auto marker = app_folder / kSystemProvisioningMarker;
  if (std::filesystem::exists(marker, ec)) return Adoption::nothing_to_do;

  const std::filesystem::path* source = nullptr;
  for (const auto& place : system_places) {
    if (std::filesystem::exists(place, ec)) {
      source = &place;
      break;
    }
  }
  if (source == nullptr) return Adoption::nothing_to_do;

  std::filesystem::create_directories(app_folder, ec);
  if (ec) return fail("cannot create " + app_folder.string() + ": " + ec.message());
  ::chmod(app_folder.c_str(), 0700);

  auto adoption = Adoption::user_file_kept;
  const auto target = app_folder / kProvisioningFileName;
  if (!std::filesystem::exists(target, ec)) {
    auto text = read_whole(*source);
    if (!text.ok()) return Error{text.error()};
    if (auto written = write_private(target, text.value()); !written.ok()) return Error{written.error()};
    adoption = Adoption::copied;
  }
  if (auto marked = write_private(marker, source->string() + "\n"); !marked.ok()) return Error{marked.error()};
  return adoption;
}

}  // namespace kelvora::commands
