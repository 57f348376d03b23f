#include "secrets_libsecret.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <utility>

#include "commands/text.h"
#include "glib_ptr.h"

namespace kelvora::platform {
namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.kelvora.kiosk.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &kSchema;
}

// How long a cancelled call may take to wind down before it is left behind.
constexpr gint64 kWindDownUs = 5 * G_TIME_SPAN_SECOND;

struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Keys become D-Bus strings (attributes and the label): no NUL, valid UTF-8.
std::optional<Error> check_key(const std::string& key) {
  if (key.find('\0') != std::string::npos) return fail("Invalid key: it contains a NUL character");
  if (!commands::is_valid_utf8(key)) return fail("Invalid key: it is not valid UTF-8");
  return std::nullopt;
}

// The attribute table borrows the strings: they must outlive it.
AttributesPtr attributes(const std::string& service, const std::string& key) {
  AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("key"), const_cast<char*>(key.c_str()));
  return table;
}

// One asynchronous call's outcome. The callback may run after the waiting side gave up, so the
// slot is shared with it.
struct Slot {
  GAsyncResult* result = nullptr;
  ~Slot() {
    if (result != nullptr) g_object_unref(result);
  }
};

void on_done(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Slot>> slot(static_cast<std::shared_ptr<Slot>*>(data));
  (*slot)->result = G_ASYNC_RESULT(g_object_ref(result));
}

struct Outcome {
  glib::ObjectPtr<GAsyncResult> result;  // null when the call was left behind
  bool timed_out = false;
};

using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Starts one call and iterates `context` until it completes. At the time-out the call is
// cancelled; if even that does not end it, it is left behind (its callback will find the slot).
Outcome run_call(GMainContext* context, std::chrono::seconds timeout, const Start& start) {
  g_main_context_push_thread_default(context);
  auto slot = std::make_shared<Slot>();
  auto cancellable = glib::adopt(g_cancellable_new());
  start(cancellable.get(), on_done, new std::shared_ptr<Slot>(slot));

  Outcome outcome;
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout.count()) * G_TIME_SPAN_SECOND;
  while (slot->result == nullptr) {
    const gint64 now = g_get_monotonic_time();
    if (now >= deadline) {
      if (outcome.timed_out) break;
      outcome.timed_out = true;
      g_cancellable_cancel(cancellable.get());
      deadline = now + kWindDownUs;
      continue;
    }
    // Wake up at the deadline even when nothing else happens.
    glib::SourcePtr alarm(g_timeout_source_new(static_cast<guint>((deadline - now) / 1000 + 1)));
    g_source_set_callback(alarm.get(), [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(alarm.get(), context);
    g_main_context_iteration(context, TRUE);
  }
  g_main_context_pop_thread_default(context);
  outcome.result = glib::adopt(std::exchange(slot->result, nullptr));
  return outcome;
}

Error timed_out(std::chrono::seconds timeout) {
  return fail("The Secret Service did not answer within " + std::to_string(timeout.count()) + " s");
}

// The failure text of a call that finished with `error`.
Error vault_error(const Outcome& outcome, const GError* error, std::chrono::seconds timeout) {
  if (outcome.timed_out && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return timed_out(timeout);
  return fail(glib::message(error));
}

}  // namespace

LibsecretVault::LibsecretVault(std::string service, std::chrono::seconds timeout)
    : service_(std::move(service)), timeout_(timeout), context_(g_main_context_new()) {}

Result<Unit> LibsecretVault::store(const std::string& key, const std::string& value) {
  if (auto bad = check_key(key)) return *bad;
  if (!commands::is_valid_utf8(value)) return fail("Invalid value: it is not valid UTF-8");
  const std::string label = key + "." + service_;
  auto attrs = attributes(service_, key);
  SecretValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));

  Outcome call = run_call(context_.get(), timeout_, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_password_storev_binary(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), c, cb,
                                  data);
  });
  if (call.result == nullptr) return timed_out(timeout_);
  GError* raw = nullptr;
  const gboolean stored = secret_password_store_finish(call.result.get(), &raw);
  glib::ErrorPtr error(raw);
  if (!stored) return vault_error(call, error.get(), timeout_);
  return ok();
}

Result<std::optional<std::string>> LibsecretVault::lookup(const std::string& key) {
  if (auto bad = check_key(key)) return *bad;
  auto attrs = attributes(service_, key);

  Outcome call = run_call(context_.get(), timeout_, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_password_lookupv(schema(), attrs.get(), c, cb, data);
  });
  if (call.result == nullptr) return timed_out(timeout_);
  GError* raw = nullptr;
  SecretValuePtr secret(secret_password_lookup_binary_finish(call.result.get(), &raw));
  glib::ErrorPtr error(raw);
  if (error) return vault_error(call, error.get(), timeout_);
  if (secret == nullptr) return std::optional<std::string>{};

  gsize length = 0;
  const gchar* data = secret_value_get(secret.get(), &length);
  std::string text(data == nullptr ? "" : data, length);
  if (!commands::is_valid_utf8(text)) return fail("The stored secret is not valid UTF-8 text");
  return std::optional<std::string>(std::move(text));
}

Result<Unit> LibsecretVault::remove(const std::string& key) {
  if (auto bad = check_key(key)) return *bad;
  auto attrs = attributes(service_, key);

  Outcome call = run_call(context_.get(), timeout_, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_password_clearv(schema(), attrs.get(), c, cb, data);
  });
  if (call.result == nullptr) return timed_out(timeout_);
  GError* raw = nullptr;
  // FALSE without an error means there was nothing to delete: that is a success too.
  secret_password_clear_finish(call.result.get(), &raw);
  glib::ErrorPtr error(raw);
  if (error) return vault_error(call, error.get(), timeout_);
  return ok();
}

}  // namespace kelvora::platform
