#pragma once

// Ownership helpers for GLib/GObject handles: every owned handle lives in one of these.
// `adopt` takes over a reference the caller already owns (a "transfer full" return);
// `retain` adds a reference to a borrowed ("transfer none") pointer.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace kelvora::glib {

struct ObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

template <class T>
ObjectPtr<T> adopt(T* p) {
  return ObjectPtr<T>(p);
}
template <class T>
ObjectPtr<T> retain(T* p) {
  if (p != nullptr) g_object_ref(p);
  return ObjectPtr<T>(p);
}

struct Free {
  void operator()(gpointer p) const { g_free(p); }
};
using CharPtr = std::unique_ptr<char, Free>;

struct ErrorFree {
  void operator()(GError* e) const {
    if (e != nullptr) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct BytesUnref {
  void operator()(GBytes* b) const {
    if (b != nullptr) g_bytes_unref(b);
  }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

struct MainContextUnref {
  void operator()(GMainContext* c) const {
    if (c != nullptr) g_main_context_unref(c);
  }
};
using MainContextPtr = std::unique_ptr<GMainContext, MainContextUnref>;

// A source this code created: releasing it also takes it off the context it was attached to.
struct SourceDestroy {
  void operator()(GSource* s) const {
    if (s == nullptr) return;
    g_source_destroy(s);
    g_source_unref(s);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

// Collects a GError out-parameter: `GError* raw = nullptr; f(&raw); ErrorPtr e(raw);`
inline std::string message(const GError* e) { return e != nullptr && e->message ? e->message : "unknown error"; }

}  // namespace kelvora::glib
