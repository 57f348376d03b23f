// Outside programs through GSubprocess: an argument vector, no shell, stdin closed at once.

#include <gio/gio.h>

#include "glib_ptr.h"
#include "platform/native_parts.h"

namespace kelvora::platform {
namespace {

std::string take(GBytes* bytes) {
  glib::BytesPtr owned(bytes);
  if (owned == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(owned.get(), &size));
  return std::string(data == nullptr ? "" : data, size);
}

}  // namespace

Result<ProgramRun> run_program(const std::vector<std::string>& argv, ProgramOutput output) {
  if (argv.empty()) return fail("no program given");
  std::vector<const char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);

  // A pipe with nothing written to it: communicate() closes it, so the program reads EOF.
  auto flags = G_SUBPROCESS_FLAGS_STDIN_PIPE;
  flags = static_cast<GSubprocessFlags>(
      flags | (output == ProgramOutput::capture
                   ? G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE
                   : G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));

  GError* raw = nullptr;
  auto process = glib::adopt(g_subprocess_newv(args.data(), flags, &raw));
  if (process == nullptr) {
    glib::ErrorPtr error(raw);
    return fail(glib::message(error.get()));
  }

  GBytes* out = nullptr;
  GBytes* err = nullptr;
  glib::BytesPtr no_input(g_bytes_new_static("", 0));
  // Writes nothing and closes stdin, reads both pipes until they close and reaps the process.
  const gboolean read_ok = g_subprocess_communicate(process.get(), no_input.get(), nullptr,
                                                    output == ProgramOutput::capture ? &out : nullptr,
                                                    output == ProgramOutput::capture ? &err : nullptr, &raw);
  ProgramRun run;
  run.out = take(out);
  run.err = take(err);
  if (!read_ok) {
    glib::ErrorPtr error(raw);
    // The process may still run; wait for it so that it does not linger as a zombie.
    g_subprocess_wait(process.get(), nullptr, nullptr);
    if (run.err.empty()) run.err = glib::message(error.get());
  }

  if (g_subprocess_get_if_exited(process.get())) {
    const int code = g_subprocess_get_exit_status(process.get());
    run.success = code == 0;
    run.status = std::to_string(code);
  } else if (g_subprocess_get_if_signaled(process.get())) {
    run.status = "signal " + std::to_string(g_subprocess_get_term_sig(process.get()));
  } else {
    run.status = "unknown";
  }
  return run;
}

}  // namespace kelvora::platform
