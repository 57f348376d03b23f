// Outside programs through GSubprocess: an argument vector, no shell, stdin closed at once, and a
// time limit after which the program's whole process group is killed.

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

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

// Runs in the new process before the program: it leads a process group of its own, so that the
// time limit also ends whatever it started.
void lead_own_group(gpointer) { setpgid(0, 0); }

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

struct Communication {
  GAsyncResult* result = nullptr;  // a reference of its own once set
  bool limit_reached = false;
  pid_t group = 0;
  GCancellable* cancellable = nullptr;
};

}  // namespace

Result<ProgramRun> run_program(const std::vector<std::string>& argv, ProgramOutput output,
                               std::chrono::milliseconds limit) {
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
  auto launcher = glib::adopt(g_subprocess_launcher_new(flags));
  g_subprocess_launcher_set_child_setup(launcher.get(), lead_own_group, nullptr, nullptr);

  // The process's exit is watched, and its pipes read, on a context of this call alone: this
  // runs on whichever thread called it, and nothing else is dispatched meanwhile.
  glib::MainContextPtr context(g_main_context_new());
  g_main_context_push_thread_default(context.get());

  GError* raw = nullptr;
  auto process = glib::adopt(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &raw));
  if (process == nullptr) {
    g_main_context_pop_thread_default(context.get());
    glib::ErrorPtr error(raw);
    return fail(glib::message(error.get()));
  }

  auto cancellable = glib::adopt(g_cancellable_new());
  Communication talk;
  talk.cancellable = cancellable.get();
  if (const char* id = g_subprocess_get_identifier(process.get())) talk.group = static_cast<pid_t>(std::atoi(id));

  glib::BytesPtr no_input(g_bytes_new_static("", 0));
  // Writes nothing and closes stdin, reads both pipes until they close and waits for the exit.
  g_subprocess_communicate_async(
      process.get(), no_input.get(), cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        static_cast<Communication*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
      },
      &talk);

  glib::SourcePtr alarm(g_timeout_source_new(static_cast<guint>(limit.count())));
  g_source_set_callback(
      alarm.get(),
      [](gpointer data) {
        auto* t = static_cast<Communication*>(data);
        t->limit_reached = true;
        if (t->group > 0) kill(-t->group, SIGKILL);
        // Ends the reading even if something outside the group still holds a pipe open.
        g_cancellable_cancel(t->cancellable);
        return G_SOURCE_REMOVE;
      },
      &talk, nullptr);
  g_source_attach(alarm.get(), context.get());

  while (talk.result == nullptr) g_main_context_iteration(context.get(), TRUE);
  alarm.reset();

  glib::ObjectPtr<GAsyncResult> result = glib::adopt(talk.result);  // the reference the callback took
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  const gboolean read_ok = g_subprocess_communicate_finish(process.get(), result.get(),
                                                           output == ProgramOutput::capture ? &out : nullptr,
                                                           output == ProgramOutput::capture ? &err : nullptr, &raw);
  ProgramRun run;
  run.out = take(out);
  run.err = take(err);
  glib::ErrorPtr error(read_ok ? nullptr : raw);
  if (!read_ok) {
    // The run is given up: nothing it started may go on, and the process must not linger as a
    // zombie.
    if (!talk.limit_reached && talk.group > 0) kill(-talk.group, SIGKILL);
    g_subprocess_wait(process.get(), nullptr, nullptr);
  }
  g_main_context_pop_thread_default(context.get());

  if (talk.limit_reached) return fail(argv.front() + " did not finish within " + duration_text(limit) + " and was stopped");
  if (!read_ok && run.err.empty()) run.err = glib::message(error.get());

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
