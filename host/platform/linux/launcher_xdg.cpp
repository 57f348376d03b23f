#include "launcher_xdg.h"

namespace kelvora::platform {

Result<Unit> XdgFileLauncher::open(const std::filesystem::path& file) {
  // Output is discarded rather than captured: the application xdg-open starts inherits it and
  // may outlive the launcher.
  auto run = run_program({"xdg-open", std::filesystem::absolute(file).string()}, ProgramOutput::discard);
  if (!run.ok()) return Error{run.error()};
  const ProgramRun& r = run.value();
  if (!r.success) {
    const bool signalled = r.status.starts_with("signal");
    return fail("xdg-open ended with " + (signalled ? r.status : "exit status " + r.status));
  }
  return ok();
}

}  // namespace kelvora::platform
