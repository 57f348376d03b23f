// The credential commands against the Secret Service. Run through with_secret_service.sh, which
// provides a real gnome-keyring-daemon ("keyring"), a bus without any Secret Service ("bare")
// or no bus at all ("none"), and says which in KELVORA_TEST_SECRETS.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "glib_ptr.h"
#include "native_commands_linux.h"
#include "test_support.h"

namespace {

using kelvora::platform::LinuxCommandOptions;
using kelvora::platform::LinuxNativeCommands;
using kelvora::testing::TempDir;

// An unset variable becomes an empty string, since a std::string must not be built from null. It
// equals none of the known situations, so the tests stop with the hint to use the script.
std::string situation() {
  const char* s = std::getenv("KELVORA_TEST_SECRETS");
  return s == nullptr ? "" : s;
}

// Only builds the paths and creates nothing. They lie inside the temporary folder, so dir must
// outlive whatever uses them.
kelvora::KnownFolders folders_in(const TempDir& dir) {
  return kelvora::KnownFolders{dir.path() / "data", dir.path() / "cache", dir.path() / "tmp"};
}

// The entries as other programs see them: the schema and attributes the shell files them under.
const SecretSchema kEntrySchema = {
    "com.kelvora.kiosk.Secret",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"key", SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

// Releases the list cells and the reference held on each item. An empty result is a null list, for
// which unique_ptr doesn't call the deleter.
struct ListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

// Labels of the entries stored for (service, key).
std::vector<std::string> entry_labels(const char* service, const char* key) {
  // GLib requires the error variable to be null before the call. The smart pointer takes the error
  // over afterwards.
  GError* raw = nullptr;
  // SECRET_SEARCH_ALL returns every match instead of just the first, so a duplicate entry would
  // show up. The final nullptr ends the attribute list.
  std::unique_ptr<GList, ListFree> items(
      secret_password_search_sync(&kEntrySchema, SECRET_SEARCH_ALL, nullptr, &raw, "service", service, "key", key, nullptr));
  kelvora::glib::ErrorPtr error(raw);
  // An EXPECT, because the ASSERT macros return without a value and can't be used in a function
  // that returns one.
  EXPECT_EQ(error, nullptr) << kelvora::glib::message(error.get());
  std::vector<std::string> labels;
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    kelvora::glib::CharPtr label(secret_retrievable_get_label(SECRET_RETRIEVABLE(l->data)));
    labels.emplace_back(label ? label.get() : "");
  }
  return labels;
}

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp skips the test body. It also stops before the clearing below, which
    // would otherwise delete entries from whatever keyring the session has.
    ASSERT_EQ(situation(), "keyring") << "run through with_secret_service.sh keyring";
    // Every test starts from a keyring without entries of the schema.
    GError* raw = nullptr;
    // No attributes are given, so the schema alone selects the entries. The return value only says
    // whether something was removed, and an already empty keyring is fine; hence only the error is
    // checked.
    secret_password_clear_sync(&kEntrySchema, nullptr, &raw, nullptr);
    kelvora::glib::ErrorPtr error(raw);
    ASSERT_EQ(error, nullptr) << kelvora::glib::message(error.get());
  }
  TempDir dir_;
  // Declared after dir_ because its initializer uses that folder; members are built in declaration
  // order and destroyed in reverse.
  LinuxNativeCommands commands_{folders_in(dir_)};
};

// Everything is stored before anything is read back, so a key that overwrote another would be
// noticed. The value with a NUL has an explicit length of 3, and the row with an empty value
// checks that it comes back as a stored value and not as a missing one.
TEST_F(Keyring, ValuesRoundTripAndAreReplaced) {
  struct Case {
    std::string key, value;
  };
  const std::vector<Case> cases = {
      {"api_token", "kv_live_7f3a9c"},
      {"pin", "0042"},
      {"empty", ""},
      {"unicode ключ", "mot de passe é € 😀"},
      {"with-nul", std::string("a\0b", 3)},
      {"long", std::string(20000, 'x')},
  };
  for (const auto& c : cases) ASSERT_TRUE(commands_.secret_set(c.key, c.value).ok()) << c.key;
  for (const auto& c : cases) {
    auto got = commands_.secret_get(c.key);
    ASSERT_TRUE(got.ok()) << c.key << ": " << got.error();
    EXPECT_EQ(got.value(), c.value) << c.key;
  }

  // Replacing and then deleting "pin" must leave "api_token" as it was.
  ASSERT_TRUE(commands_.secret_set("pin", "9999").ok());
  EXPECT_EQ(commands_.secret_get("pin").value(), "9999");
  EXPECT_EQ(commands_.secret_get("api_token").value(), "kv_live_7f3a9c");

  ASSERT_TRUE(commands_.secret_delete("pin").ok());
  auto gone = commands_.secret_get("pin");
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_EQ(gone.value(), std::nullopt);
  EXPECT_EQ(commands_.secret_get("api_token").value(), "kv_live_7f3a9c");
}

// A missing entry is not a failure: reading gives a successful result holding nullopt, and
// deleting succeeds without having anything to delete.
TEST_F(Keyring, MissingEntries) {
  auto never = commands_.secret_get("never_stored");
  ASSERT_TRUE(never.ok()) << never.error();
  EXPECT_EQ(never.value(), std::nullopt);
  auto deleted = commands_.secret_delete("never_stored");
  EXPECT_TRUE(deleted.ok()) << deleted.error();
}

TEST_F(Keyring, OneLabelledEntryPerKeyUnderTheServiceName) {
  // Another program's entry with the same key is not ours.
  GError* raw = nullptr;
  secret_password_store_sync(&kEntrySchema, SECRET_COLLECTION_DEFAULT, "foreign", "theirs", nullptr, &raw, "service",
                             "org.example.other", "key", "api_token", nullptr);
  kelvora::glib::ErrorPtr error(raw);
  ASSERT_EQ(error, nullptr) << kelvora::glib::message(error.get());
  EXPECT_EQ(commands_.secret_get("api_token").value(), std::nullopt);

  ASSERT_TRUE(commands_.secret_set("api_token", "one").ok());
  ASSERT_TRUE(commands_.secret_set("api_token", "two").ok());
  // Two stores under one key leave a single entry. Its label is the key, a dot and the service
  // name.
  EXPECT_EQ(entry_labels("com.kelvora.kiosk", "api_token"), std::vector<std::string>{"api_token.com.kelvora.kiosk"});

  // Deletion has to match the service as well as the key, or it would take the foreign entry with
  // it.
  ASSERT_TRUE(commands_.secret_delete("api_token").ok());
  EXPECT_TRUE(entry_labels("com.kelvora.kiosk", "api_token").empty());
  EXPECT_EQ(entry_labels("org.example.other", "api_token").size(), 1u);
}

TEST(NoSecretService, CommandsFailWithTheReasonAndKeepAnswering) {
  const std::string s = situation();
  ASSERT_TRUE(s == "none" || s == "bare") << "run through with_secret_service.sh none|bare";
  // The two situations fail at different points: without a bus there is nothing to connect to,
  // while a bare bus answers but can't start the service.
  const std::string reason = s == "none" ? "Cannot autolaunch D-Bus without X11 $DISPLAY"
                                         : "The name org.freedesktop.secrets was not provided by any .service files";
  TempDir dir;
  LinuxNativeCommands c(folders_in(dir));
  // The second round shows that a failed first attempt leaves nothing behind that changes or
  // blocks later calls.
  for (int round = 0; round < 2; ++round) {
    auto set = c.secret_set("api_token", "s3cr3t-value");
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error(), reason);
    auto get = c.secret_get("api_token");
    ASSERT_FALSE(get.ok());
    EXPECT_EQ(get.error(), reason);
    auto del = c.secret_delete("api_token");
    ASSERT_FALSE(del.ok());
    EXPECT_EQ(del.error(), reason);
  }
}

// A program that owns the Secret Service's name on the bus and never answers a call.
class SilentService {
 public:
  SilentService() {
    GError* raw = nullptr;
    kelvora::glib::CharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    kelvora::glib::ErrorPtr error(raw);
    if (!address) throw std::runtime_error(kelvora::glib::message(error.get()));
    // A connection of its own rather than the process-wide shared one, so the filter below can't
    // affect the connection the commands use.
    connection_ = kelvora::glib::adopt(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    error.reset(raw);
    if (!connection_) throw std::runtime_error(kelvora::glib::message(error.get()));
    // Installed before the name is requested, so no call can arrive ahead of it. Without the
    // filter GDBus itself would answer calls to unknown objects with an error, and the caller
    // would not have to wait.
    g_dbus_connection_add_filter(connection_.get(), &drop_calls, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    error.reset(raw);
    if (reply == nullptr) throw std::runtime_error(kelvora::glib::message(error.get()));
    std::unique_ptr<GVariant, decltype(&g_variant_unref)> owned(reply, &g_variant_unref);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    // A reply of 1 means this connection now owns the name. Any other result would leave the calls
    // going elsewhere.
    if (result != 1) throw std::runtime_error("the Secret Service name is taken");
  }

 private:
  // The filter owns the message it is given: it either returns it to pass it on, or releases it
  // and returns null to drop it. Replies pass through, which the constructor needs to receive the
  // answer to its own RequestName call.
  static GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }
  kelvora::glib::ObjectPtr<GDBusConnection> connection_;
};

TEST(SilentSecretService, CommandsGiveUpAfterTheTimeOut) {
  ASSERT_EQ(situation(), "bare") << "run through with_secret_service.sh bare";
  // Takes the name before the commands are made and holds it until the test ends.
  SilentService service;
  TempDir dir;
  LinuxCommandOptions options;
  // Keeps the test short, as each of the three calls may wait for the full time. The figure also
  // appears in the expected message.
  options.secret_timeout = std::chrono::seconds(1);
  LinuxNativeCommands c(folders_in(dir), options);
  EXPECT_EQ(c.secret_set("api_token", "v").error(), "The Secret Service did not answer within 1 s");
  EXPECT_EQ(c.secret_get("api_token").error(), "The Secret Service did not answer within 1 s");
  EXPECT_EQ(c.secret_delete("api_token").error(), "The Secret Service did not answer within 1 s");
}

}  // namespace
