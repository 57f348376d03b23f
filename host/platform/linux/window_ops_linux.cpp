/*
 * Changes the main window's decorations and full-screen state and answers the page's questions
 * about both. A full-screen request that differs from the last reported state is parked as a
 * Waiter, which is answered by a matching window-state-event, its timer, a newer request or the
 * destructor. The timers hold raw Waiter pointers, so a path that drops a waiter before its timer
 * fires must remove that source first.
 */
#include "window_ops_linux.h"

#include <algorithm>

namespace kelvora::platform {
namespace {

// How long a full-screen change may take before it is answered anyway.
constexpr guint kFullscreenWaitMs = 2000;

bridge::Answer gone() { return bridge::Answer::failure("the main window is closed"); }

}  // namespace

struct WindowOps::Waiter {
  WindowOps* owner;
  bool fullscreen;
  bridge::Reply reply;
  guint timer = 0;
};

WindowOps::WindowOps(GtkWindow* window) : window_(window) {
  // GLib later writes null through the address of window_, so this object must stay where it is;
  // the deleted copy operations ensure that.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  state_handler_ = g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  // No event announces a state the window already has, so it is read once here. Before the widget
  // is realized there is no GdkWindow and fullscreen_ stays false.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
    fullscreen_ = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
}

WindowOps::~WindowOps() {
  for (auto& w : waiters_) {
    g_source_remove(w->timer);
    w->reply(bridge::Answer::success(nullptr));
  }
  if (window_ != nullptr) {
    g_signal_handler_disconnect(window_, state_handler_);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
}

gboolean WindowOps::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    static_cast<WindowOps*>(self)->settle((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  }
  return FALSE;
}

void WindowOps::settle(bool fullscreen) {
  fullscreen_ = fullscreen;
  std::vector<std::unique_ptr<Waiter>> done;
  // Waiters for the other state stay in the list. The matching ones leave it before a reply runs,
  // so a reply that reaches back into this object finds no answered waiter there.
  auto split = std::stable_partition(waiters_.begin(), waiters_.end(),
                                     [&](const auto& w) { return w->fullscreen != fullscreen; });
  std::move(split, waiters_.end(), std::back_inserter(done));
  waiters_.erase(split, waiters_.end());
  for (auto& w : done) {
    g_source_remove(w->timer);
    w->reply(bridge::Answer::success(nullptr));
  }
}

gboolean WindowOps::on_wait_over(gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  auto& list = waiter->owner->waiters_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& w) { return w.get() == waiter; });
  if (it != list.end()) {
    std::unique_ptr<Waiter> mine = std::move(*it);
    list.erase(it);
    mine->reply(bridge::Answer::success(nullptr));  // asked for; the window manager decides
  }
  // Returning G_SOURCE_REMOVE ends the timer, which is why this path makes no g_source_remove
  // call.
  return G_SOURCE_REMOVE;
}

bridge::Answer WindowOps::set_decorations(bool decorated) {
  if (window_ == nullptr) return gone();
  gtk_window_set_decorated(window_, decorated ? TRUE : FALSE);
  return bridge::Answer::success(nullptr);
}

void WindowOps::set_fullscreen(bool fullscreen, bridge::Reply reply) {
  if (window_ == nullptr) {
    reply(gone());
    return;
  }
  // A newer request supersedes those still waiting.
  for (auto& w : waiters_) {
    g_source_remove(w->timer);
    w->reply(bridge::Answer::success(nullptr));
  }
  waiters_.clear();
  // The window manager is asked even when fullscreen_ already matches, as an earlier request may
  // be in flight: after true then false with no event between, fullscreen_ is still false and only
  // this call undoes the first.
  if (fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  if (fullscreen == fullscreen_) {
    reply(bridge::Answer::success(nullptr));
    return;
  }
  auto waiter = std::make_unique<Waiter>(Waiter{this, fullscreen, std::move(reply)});
  // The timer keeps the heap address, which stays the same when the unique_ptr moves into the
  // list.
  waiter->timer = g_timeout_add(kFullscreenWaitMs, on_wait_over, waiter.get());
  waiters_.push_back(std::move(waiter));
}

bridge::Answer WindowOps::is_fullscreen() const {
  if (window_ == nullptr) return gone();
  return bridge::Answer::success(fullscreen_);
}

bridge::Answer WindowOps::is_decorated() const {
  if (window_ == nullptr) return gone();
  return bridge::Answer::success(gtk_window_get_decorated(window_) != FALSE);
}

}  // namespace kelvora::platform
