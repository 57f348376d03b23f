#include "launcher_gio.h"

#include <gio/gio.h>

#include "glib_ptr.h"

namespace kelvora::platform {

Result<Unit> DefaultAppLauncher::open(const std::filesystem::path& file) {
  // The URI of an absolute path: it can never be taken for an option of the application.
  auto target = glib::adopt(g_file_new_for_path(std::filesystem::absolute(file).c_str()));
  glib::CharPtr uri(g_file_get_uri(target.get()));
  GError* raw = nullptr;
  // Returns once the application is started (GLib reaps it); a missing application, or one
  // that cannot be started, is an error here.
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw)) {
    glib::ErrorPtr error(raw);
    return fail(glib::message(error.get()));
  }
  return ok();
}

}  // namespace kelvora::platform
