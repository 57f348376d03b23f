#pragma once

// The platform parts the native commands are built from. The command bodies of a platform
// (native_commands_<platform>.cpp) compose these; each platform implements them in its folder.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.h"

namespace kelvora::platform {

// --- outside programs ----------------------------------------------------------------------

// An outside program that ran to its end.
struct ProgramRun {
  bool success = false;  // ended by itself with exit code 0
  std::string status;    // the exit code in decimal, or "signal <n>" when a signal ended it
  std::string out;       // standard output as captured (bytes), when captured
  std::string err;       // standard error as captured (bytes), when captured
};

enum class ProgramOutput {
  capture,  // read standard output and error until the program closes them
  discard,  // send both to /dev/null (for launchers whose children outlive them)
};

// How long an outside program may run before it is given up.
inline constexpr std::chrono::milliseconds kProgramTimeLimit{30000};

// Starts argv[0] with argv[1..] as its arguments, directly (never through a shell), with an
// empty standard input, and waits for it to end. A bare name is looked up in PATH; a name with
// a slash is used as written. Fails with the system's text when it cannot be started. A program
// still running after `limit` is killed, with whatever it started itself, and the run fails with
// a text that says so: a printer server that never answers must not hold its caller forever.
Result<ProgramRun> run_program(const std::vector<std::string>& argv, ProgramOutput output,
                               std::chrono::milliseconds limit = kProgramTimeLimit);

// --- printers ------------------------------------------------------------------------------

// The printers the printing system knows, by name.
class PrinterDirectory {
 public:
  virtual ~PrinterDirectory() = default;
  virtual Result<std::vector<std::string>> printer_names() = 0;
};

// --- credentials ---------------------------------------------------------------------------

// The operating system's credential vault: one entry per key under the shell's credential
// service name. Failures are the vault's own error texts.
class SecretVault {
 public:
  virtual ~SecretVault() = default;
  virtual Result<Unit> store(const std::string& key, const std::string& value) = 0;
  virtual Result<std::optional<std::string>> lookup(const std::string& key) = 0;  // nothing: no entry
  virtual Result<Unit> remove(const std::string& key) = 0;                        // no entry is fine
};

// --- files -------------------------------------------------------------------------------
// Failures are the operating system's error text (e.g. "Permission denied").

// The folder that holds the running program file, when it can be determined.
std::optional<std::filesystem::path> program_folder();

// Creates `folder` (and missing parents) for files only this user may touch. An existing one
// is accepted only when it is a real folder owned by this user; it is then made private.
Result<Unit> make_private_folder(const std::filesystem::path& folder);

// Creates or truncates `file` (never following a link at its name) and writes `bytes`.
Result<Unit> write_file(const std::filesystem::path& file, std::string_view bytes);

// Whether anything is at `path` (links followed): false when nothing is there, or when a folder
// on the way is not a folder. A path that cannot be looked at (a folder on the way this user may
// not open, a loop of links) is an error: something may be there all the same.
Result<bool> is_present(const std::filesystem::path& path);

// The whole content of `file`.
Result<std::string> read_file(const std::filesystem::path& file);

// Deletes `file` as a file (a folder is not deleted).
Result<Unit> remove_file(const std::filesystem::path& file);

}  // namespace kelvora::platform
