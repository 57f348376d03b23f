#pragma once

// Small fixtures shared by the command tests: a temporary folder, an environment variable set
// for one test, fake outside programs.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace kelvora::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-commands-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Undo permission changes a test made, then remove everything.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A shell script standing in for an outside program.
inline void write_program(const std::filesystem::path& p, const std::string& body) {
  write_text(p, "#!/bin/sh\n" + body + "\n");
  ::chmod(p.c_str(), 0755);
}

// A desktop of this process's own: the XDG data and configuration folders point into a private
// folder, so that no file of the machine's desktop (a PC-wide provisioning file, say) takes part.
// GLib reads these variables once, so one is made before main() runs and kept for the whole
// process.
class PrivateDesktop {
 public:
  PrivateDesktop() {
    namespace fs = std::filesystem;
    for (const char* d : {"data", "system", "config", "config-system"}) fs::create_directories(root_.path() / d);
    ::setenv("XDG_DATA_HOME", (root_.path() / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_.path() / "system").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_.path() / "config-system").c_str(), 1);
  }

 private:
  TempDir root_;
};

}  // namespace kelvora::testing
