#pragma once

#include <gtk/gtk.h>

namespace kelvora::platform {

// Whether the counter is locked down, so that nothing on the screen may lead to another program
// or to a file browser: kiosk mode (the page has turned the main window's title bar off) or the
// counter session (its script says so in KELVORA_COUNTER_SESSION). Main thread; `window` is
// watched weakly and reads as locked once it is gone.
class CounterLock {
 public:
  explicit CounterLock(GtkWindow* window);
  ~CounterLock();
  CounterLock(const CounterLock&) = delete;
  CounterLock& operator=(const CounterLock&) = delete;

  bool locked() const;

 private:
  GtkWindow* window_;
  bool counter_session_;
};

}  // namespace kelvora::platform
