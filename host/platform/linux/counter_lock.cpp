/*
 * Reads the session flag once, at construction, but asks the window for its title bar on each
 * query, so a change of decoration counts at once.
 */
#include "counter_lock.h"

#include <cstdlib>
#include <string_view>

namespace kelvora::platform {

CounterLock::CounterLock(GtkWindow* window) : window_(window) {
  const char* session = std::getenv("KELVORA_COUNTER_SESSION");
  // Just the exact text "1" counts: unset, empty or "true" gives false.
  counter_session_ = session != nullptr && std::string_view(session) == "1";
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

CounterLock::~CounterLock() {
  if (window_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

bool CounterLock::locked() const {
  return counter_session_ || window_ == nullptr || gtk_window_get_decorated(window_) == FALSE;
}

}  // namespace kelvora::platform
