#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "bridge/dispatcher.h"

namespace kelvora::platform {

// The operations the page may perform on the main window: decorations and full screen on or
// off, and whether it is full screen or decorated. Main thread only.
//
// Full screen is granted by the window manager, later: the state comes from the window's
// window-state-event, and `set_fullscreen` answers once the window manager has applied it
// (or after a short bound when none answers, e.g. without a window manager).
class WindowOps {
 public:
  explicit WindowOps(GtkWindow* window);
  ~WindowOps();
  WindowOps(const WindowOps&) = delete;
  WindowOps& operator=(const WindowOps&) = delete;

  bridge::Answer set_decorations(bool decorated);
  void set_fullscreen(bool fullscreen, bridge::Reply reply);
  bridge::Answer is_fullscreen() const;
  bridge::Answer is_decorated() const;

 private:
  struct Waiter;
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_wait_over(gpointer waiter);
  void settle(bool fullscreen);

  GtkWindow* window_;  // weak: cleared by GLib when the window is destroyed
  gulong state_handler_ = 0;
  bool fullscreen_ = false;
  std::vector<std::unique_ptr<Waiter>> waiters_;
};

}  // namespace kelvora::platform
