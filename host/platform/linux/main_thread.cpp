/*
 * Wraps the task in a one-shot source on GLib's default main context; the source's destroy
 * callback frees the heap copy after the run.
 */
#include "main_thread.h"

#include <glib.h>

#include <memory>

namespace kelvora::platform {

void post_to_main(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace kelvora::platform
