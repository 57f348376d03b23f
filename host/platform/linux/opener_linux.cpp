/*
 * Adds the bridge command that checks a URL and then starts xdg-open for it without waiting.
 */
#include "opener_linux.h"

#include <glib.h>

#include <utility>

#include "core/navigation_policy.h"
#include "glib_ptr.h"

namespace kelvora::platform {

void register_opener(bridge::Dispatcher& dispatcher, std::function<bool()> locked) {
  dispatcher.add("opener.open_url", [locked = std::move(locked)](const bridge::Args& args) {
    const std::string url = args.text("url");
    if (!is_external_link(url)) return bridge::Answer::failure("Not allowed to open URL: " + url);
    // Asked at each call, so the lock state of that moment counts.
    if (locked()) return bridge::Answer::failure("Not allowed to open URL in kiosk mode: " + url);
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    GError* raw = nullptr;
    const GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                       G_SPAWN_STDERR_TO_DEV_NULL);
    // Success means only that xdg-open was started, not that the link opened. Without
    // G_SPAWN_DO_NOT_REAP_CHILD, GLib sees to it that no zombie remains.
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr, nullptr, &raw)) {
      glib::ErrorPtr error(raw);
      return bridge::Answer::failure(glib::message(error.get()));
    }
    return bridge::Answer::success(nullptr);
  });
}

}  // namespace kelvora::platform
