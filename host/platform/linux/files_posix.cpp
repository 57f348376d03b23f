// File-system parts of the native commands, with POSIX calls so that failures carry the
// system's own error text.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/write_all.h"
#include "platform/native_parts.h"

namespace kelvora::platform {
namespace {

Error os_error(int code) { return fail(std::error_code(code, std::generic_category()).message()); }

// Closes a descriptor on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the error close() gives (a late write error surfaces here).
  int close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

std::optional<std::filesystem::path> program_folder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return std::nullopt;
  return exe.parent_path();
}

Result<Unit> make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);

  // The folder usually sits in a temporary folder that everyone may write to: a link or a
  // folder planted there by someone else would let them swap the files we write and print.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st {};
    if (errno == ELOOP || (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
      return fail("Refusing to use " + folder.string() + ": it is a link, not a folder");
    return os_error(errno);
  }
  Fd dir(fd);
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return os_error(errno);
  if (st.st_uid != ::geteuid()) return fail("Refusing to use " + folder.string() + ": it belongs to another user");
  if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0) return os_error(errno);
  return ok();
}

Result<Unit> write_file(const std::filesystem::path& file, std::string_view bytes) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return os_error(errno);
  if (const int e = write_all(fd.get(), bytes); e != 0) return os_error(e);
  if (const int e = fd.close(); e != 0) return os_error(e);
  return ok();
}

Result<bool> is_present(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return os_error(errno);
}

Result<std::string> read_file(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

Result<Unit> remove_file(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0) return os_error(errno);
  return ok();
}

}  // namespace kelvora::platform
