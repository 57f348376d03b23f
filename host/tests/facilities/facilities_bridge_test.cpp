// The facilities as the page reaches them: requests through the dispatcher, answers back on the
// main thread, and the main window's operations applied by a real window manager. Needs a
// display with a window manager (run_with_wm.sh provides Xvfb and openbox).
#include <gtest/gtest.h>

// Before any X11 header: Xlib's macros (Success, None, …) clash with cpp-httplib's names.
#include "loopback_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "core/known_folders.h"
#include "facilities_linux.h"

namespace {

namespace fs = std::filesystem;
using kelvora::bridge::Answer;
using kelvora::bridge::Dispatcher;
using kelvora::bridge::Reply;
using nlohmann::json;

// Set once at the start of main(), before any test runs; call() compares the thread each answer
// arrives on with it.
std::thread::id g_main_thread;

// Runs the main loop until `done` holds. The bound only ends a test that is already failing.
bool eventually(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A blocking iteration returns only when some source fires. The 20 ms tick makes that happen
  // regularly, so `done` and the time limit are looked at again even when no event arrives.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Asked once up front, so a condition that already holds returns without running the loop.
  bool reached = done();
  while (!reached && std::chrono::steady_clock::now() < give_up) {
    g_main_context_iteration(nullptr, TRUE);
    reached = done();
  }
  // The tick's callback asks to continue, so it would stay in the default context after the wait;
  // each wait adds its own and has to take it away again.
  g_source_remove(tick);
  return reached;
}

struct Outcome {
  json envelope;
  bool on_main_thread = false;
};

// Sends one request as the page does and waits for its answer.
Outcome call(const Dispatcher& dispatcher, const json& request) {
  // Empty until the reply runs. The wait tests for presence, not success, so a failure envelope
  // ends it just as an ok one does.
  std::optional<Outcome> got;
  dispatcher.dispatch_message(request.dump(), Reply([&](Answer a) {
                                got = Outcome{json::parse(a.to_envelope()), std::this_thread::get_id() == g_main_thread};
                              }));
  EXPECT_TRUE(eventually([&] { return got.has_value(); })) << "no answer to " << request.dump();
  // After a time-out there is nothing to dereference. This well-formed failure lets the caller's
  // comparison fail in the normal way and the test carry on.
  if (!got) return Outcome{json{{"ok", false}, {"error", "no answer"}}, false};
  EXPECT_TRUE(got->on_main_thread) << request.dump();
  return *got;
}

// Commands without a result are compared with ok(nullptr), which gives {"ok":true,"value":null}:
// the `value` key has to be there, holding null.
json ok(const json& value) { return json{{"ok", true}, {"value", value}}; }
json failure(const std::string& text) { return json{{"ok", false}, {"error", text}}; }

// Each test gets its own window, dispatcher and empty folder tree. The members are initialised
// before the constructor body runs and in declaration order, so `root` has to stay above
// `folders`, which is built from it.
class FacilitiesBridge : public ::testing::Test {
 protected:
  FacilitiesBridge() {
    fs::remove_all(root);
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 640, 400);
    // Showing the window also realizes it. Until then gtk_widget_get_window() gives null and the
    // X11 helpers below would have no window id to ask about.
    gtk_widget_show_all(GTK_WIDGET(window));
    kelvora::platform::register_facilities(*dispatcher, window, folders);
  }
  ~FacilitiesBridge() override {
    dispatcher.reset();  // facilities first: they join their threads
    // The facilities were registered with this raw pointer, so the window may only go once the
    // dispatcher is gone.
    gtk_widget_destroy(GTK_WIDGET(window));
    fs::remove_all(root);
  }

  // The process id keeps two runs on the same machine out of each other's files.
  const fs::path root = fs::temp_directory_path() / ("kelvora-facilities-" + std::to_string(::getpid()));
  const kelvora::KnownFolders folders{root / "data" / "com.kelvora.kiosk", root / "cache", root / "tmp"};
  // Held by pointer so that the destructor can end it at a chosen moment, ahead of the window.
  std::unique_ptr<Dispatcher> dispatcher = std::make_unique<Dispatcher>();
  GtkWindow* window = nullptr;
};

// --- X11 view of the window, as the window manager left it ----------------------------------

std::vector<long> cardinals(Window xid, const char* property) {
  // A property that is absent, cannot be read or is not made of 32-bit items ends as an empty
  // list, so callers check the size before they index.
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  // Reads up to 64 items from the start and leaves the property in place. AnyPropertyType lets one
  // helper read both the frame sizes, which are cardinals, and the window state, which is a list
  // of atoms.
  if (XGetWindowProperty(d, xid, XInternAtom(d, property, False), 0, 64, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib delivers format 32 data as an array of C long, also where long has 64 bits. Stepping
    // through it as 32-bit integers would give wrong values there.
    auto* values = reinterpret_cast<long*>(data);
    out.assign(values, values + count);
  }
  // Outside the branch above, because Xlib may have allocated a buffer even when the format is not
  // the one wanted.
  if (data != nullptr) XFree(data);
  return out;
}

// Needs a realized window.
Window xid_of(GtkWindow* w) { return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w))); }

// Left, right, top and bottom frame sizes the window manager draws around the window.
std::vector<long> frame(GtkWindow* w) { return cardinals(xid_of(w), "_NET_FRAME_EXTENTS"); }
bool has_frame(GtkWindow* w) {
  // The property can be missing while the window manager has not dealt with the window yet; the
  // size check turns that into "no frame". Index 2 is the top edge, so sizes such as 1, 1, 20, 1
  // count as framed.
  auto f = frame(w);
  return f.size() == 4 && f[2] > 0;
}
bool frameless(GtkWindow* w) {
  auto f = frame(w);
  // Not the opposite of has_frame(): without the property both are false. Four zeros mean the
  // window manager has handled the window and draws nothing around it.
  return f.size() == 4 && f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0;
}
bool wm_fullscreen(GtkWindow* w) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // The state property lists atoms, so the name is turned into its number once and compared with
  // each entry.
  const long wanted = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
  for (long atom : cardinals(xid_of(w), "_NET_WM_STATE")) {
    if (atom == wanted) return true;
  }
  return false;
}
bool fills_screen(GtkWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  GdkRectangle r, screen;
  // The extents include whatever frame is drawn, in root window coordinates, the same space as the
  // monitor's geometry. A 640x400 window on a 1280x800 monitor already differs in width.
  gdk_window_get_frame_extents(gdk, &r);
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk), &screen);
  return r.x == screen.x && r.y == screen.y && r.width == screen.width && r.height == screen.height;
}

TEST_F(FacilitiesBridge, KioskModeOnAndOffChangesTheRealWindow) {
  // Later steps compare against this starting state, so the test stops here if the frame never
  // appears. The window manager works in its own time, which is why window changes are awaited
  // while the answers are compared directly.
  ASSERT_TRUE(eventually([&] { return has_frame(window); })) << "the window manager did not frame the window";
  EXPECT_EQ(call(*dispatcher, {{"name", "window.is_decorated"}}).envelope, ok(true));
  EXPECT_EQ(call(*dispatcher, {{"name", "window.is_fullscreen"}}).envelope, ok(false));

  // Kiosk mode on, the way the layout does it: decorations off, then full screen.
  EXPECT_EQ(call(*dispatcher, {{"name", "window.set_decorations"}, {"args", {{"decorated", false}}}}).envelope, ok(nullptr));
  // Checks both halves: the frame is gone, and dropping it did not by itself make the window cover
  // the monitor.
  EXPECT_TRUE(eventually([&] { return frameless(window) && !fills_screen(window); }));
  EXPECT_EQ(call(*dispatcher, {{"name", "window.set_fullscreen"}, {"args", {{"fullscreen", true}}}}).envelope, ok(nullptr));
  EXPECT_TRUE(eventually([&] { return wm_fullscreen(window) && fills_screen(window); }));
  // Asked repeatedly, since the answer may trail the X11 property seen above. Each call() runs the
  // main loop inside the outer wait, which works because both are on the main thread.
  EXPECT_TRUE(eventually([&] { return call(*dispatcher, {{"name", "window.is_fullscreen"}}).envelope == ok(true); }));
  EXPECT_EQ(call(*dispatcher, {{"name", "window.is_decorated"}}).envelope, ok(false));

  // And off again.
  EXPECT_EQ(call(*dispatcher, {{"name", "window.set_decorations"}, {"args", {{"decorated", true}}}}).envelope, ok(nullptr));
  // Decorations were switched back on while the window was still full screen, so this step also
  // shows that the earlier request survives leaving it.
  EXPECT_EQ(call(*dispatcher, {{"name", "window.set_fullscreen"}, {"args", {{"fullscreen", false}}}}).envelope, ok(nullptr));
  // All three must hold in the same pass, so a half-finished change, such as a frame around a
  // window that still covers the monitor, does not count.
  EXPECT_TRUE(eventually([&] { return !wm_fullscreen(window) && has_frame(window) && !fills_screen(window); }));
  EXPECT_TRUE(eventually([&] { return call(*dispatcher, {{"name", "window.is_fullscreen"}}).envelope == ok(false); }));
  EXPECT_EQ(call(*dispatcher, {{"name", "window.is_decorated"}}).envelope, ok(true));
}

TEST_F(FacilitiesBridge, OnlyTheMainWindowsPermittedOperations) {
  // A window operation that is refused reads differently from one that is unknown: compare "not
  // permitted" here with "not found" for window.set_title below.
  EXPECT_EQ(call(*dispatcher, {{"name", "window.close"}}).envelope, failure("window.close is not permitted"));
  // The argument itself is valid; only the label, which names another window, makes this fail.
  EXPECT_EQ(call(*dispatcher, {{"name", "window.set_fullscreen"}, {"args", {{"fullscreen", true}, {"label", "other"}}}})
                .envelope,
            failure("window other not found"));
  // No `args` object at all is reported like an object without the key.
  EXPECT_EQ(call(*dispatcher, {{"name", "window.set_fullscreen"}}).envelope,
            failure("command window.set_fullscreen missing required key fullscreen"));
  // The string "no" is not turned into false; the type has to match.
  EXPECT_EQ(call(*dispatcher, {{"name", "window.set_decorations"}, {"args", {{"decorated", "no"}}}}).envelope,
            failure("invalid args `decorated` for command `window.set_decorations`: invalid type: string \"no\", "
                    "expected a boolean"));
  EXPECT_EQ(call(*dispatcher, {{"name", "window.set_title"}}).envelope, failure("Command window.set_title not found"));
  // The refusals must also have had no effect: the window is still shown after window.close and
  // not full screen after two failed attempts to make it so.
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_EQ(call(*dispatcher, {{"name", "window.is_fullscreen"}}).envelope, ok(false));
}

TEST_F(FacilitiesBridge, HttpRequestsAnswerOnTheMainThread) {
  kelvora::test::LoopbackServer server;
  auto answer = call(*dispatcher, {{"name", "http.fetch"},
                                   {"args",
                                    {{"requestId", "http-1"},
                                     {"method", "POST"},
                                     {"url", server.url("/echo")},
                                     {"headers", {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}},
                                     {"body", "{}"}}}});
  // Stops here on a failure envelope, which has no `value` object for the lines below to read
  // from.
  ASSERT_EQ(answer.envelope["ok"], true) << answer.envelope.dump();
  const json& value = answer.envelope["value"];
  EXPECT_EQ(value["status"], 200);
  EXPECT_EQ(value["statusText"], "OK");
  EXPECT_EQ(value["headers"]["content-type"], "text/plain");
  // The echo route reports what reached the server, so this one string covers the method, body and
  // both headers. The cookie field is empty because no route has set one.
  EXPECT_EQ(value["body"], "method=POST\nbody={}\nauth=Bearer t\ncontent-type=application/json\ncookie=");
  // The cookie store exists in the application folder even though this answer carried no cookie.
  EXPECT_TRUE(fs::exists(folders.app_data / ".cookies"));

  EXPECT_EQ(call(*dispatcher, {{"name", "http.fetch"},
                               {"args", {{"requestId", "http-2"}, {"method", "GET"}, {"url", "file:///etc/passwd"}, {"headers", json::object()}}}})
                .envelope,
            failure("URL not allowed by the HTTP allow-list: file:///etc/passwd"));
  // The URL would be allowed; only `headers` is wrong, being a list where a map is needed.
  EXPECT_EQ(call(*dispatcher, {{"name", "http.fetch"},
                               {"args", {{"requestId", "http-3"}, {"method", "GET"}, {"url", server.url("/json")}, {"headers", json::array()}}}})
                .envelope,
            failure("invalid args `headers` for command `http.fetch`: invalid type: sequence, expected a map"));

  // A time-out in the page cancels by id; the pending request answers as cancelled.
  std::optional<json> slow;
  // Sent directly, since call() would wait for an answer that the server is holding back.
  dispatcher->dispatch_message(
      json{{"name", "http.fetch"}, {"args", {{"requestId", "http-4"}, {"method", "GET"}, {"url", server.url("/slow")}, {"headers", json::object()}}}}.dump(),
      Reply([&](Answer a) { slow = json::parse(a.to_envelope()); }));
  // Makes sure the cancel meets a request that is under way. This blocks the main thread without
  // running its loop, so it relies on the request going out on another thread.
  server.wait_for_slow_request();
  // The cancel has its own answer, separate from that of the request it ends.
  EXPECT_EQ(call(*dispatcher, {{"name", "http.cancel"}, {"args", {{"requestId", "http-4"}}}}).envelope, ok(nullptr));
  // The cancelled answer is delivered on the main thread, so the loop has to run before `slow` can
  // be filled.
  ASSERT_TRUE(eventually([&] { return slow.has_value(); }));
  EXPECT_EQ(*slow, failure("cancelled"));
}

TEST_F(FacilitiesBridge, SqlStatementsAnswerOnTheMainThread) {
  const json db = "sqlite:offline_queue.db";
  // Loading comes first and answers with the same name it was given, which every later statement
  // uses to pick the database.
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.load"}, {"args", {{"db", db}}}}).envelope, ok(db));
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.execute"},
                               {"args", {{"db", db}, {"query", "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT)"}, {"values", json::array()}}}})
                .envelope,
            ok({{"rowsAffected", 0}, {"lastInsertId", 0}}));
  // The values fill the placeholders by position: $1 is "radio" and $2 is null. It is the table's
  // first row, so the new id is 1.
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.execute"},
                               {"args", {{"db", db}, {"query", "INSERT INTO t (name, note) VALUES ($1, $2)"}, {"values", {"radio", nullptr}}}}})
                .envelope,
            ok({{"rowsAffected", 1}, {"lastInsertId", 1}}));
  // The row has a `note` column holding null, yet the expected object has only `id` and `name`:
  // null columns are left out of the result.
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.select"},
                               {"args", {{"db", db}, {"query", "SELECT * FROM t WHERE id = $1"}, {"values", {1}}}}})
                .envelope,
            ok(json::array({{{"id", 1}, {"name", "radio"}}})));
  EXPECT_TRUE(fs::exists(folders.app_data / "offline_queue.db"));
  // The statement is fine; the string "1" is refused because the values must come as a list, even
  // for a single one.
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.execute"}, {"args", {{"db", db}, {"query", "SELECT 1"}, {"values", "1"}}}}).envelope,
            failure("invalid args `values` for command `sql.execute`: the parameter values must be a list"));
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.select"}, {"args", {{"db", db}, {"query", "SELECT * FROM nope"}, {"values", json::array()}}}}).envelope,
            failure("no such table: nope"));
  // The part after "sqlite:" must be a plain file name, so a path that climbs out of the folder is
  // turned down.
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.load"}, {"args", {{"db", "sqlite:../x.db"}}}}).envelope,
            failure("invalid database name \"../x.db\": expected a plain file name in the application folder"));
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.close"}, {"args", {{"db", db}}}}).envelope, ok(nullptr));
  // The same name worked before the close, so this shows that closing forgets it until it is
  // loaded again.
  EXPECT_EQ(call(*dispatcher, {{"name", "sql.select"}, {"args", {{"db", db}, {"query", "SELECT 1"}, {"values", json::array()}}}}).envelope,
            failure("database sqlite:offline_queue.db is not loaded"));
}

// The tests need a window manager; wait until one owns the screen.
bool window_manager_running() {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // A window manager that follows the EWMH convention announces itself with this property on the
  // root window, holding a window id.
  Window root = DefaultRootWindow(d);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Xlib returns Success for a missing property too, with a count of zero, so the count decides. A
  // property of a type other than WINDOW also gives zero.
  bool found = XGetWindowProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                                  &type, &format, &count, &after, &data) == Success &&
               count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_main_thread = std::this_thread::get_id();
  // Unlike gtk_init(), this returns false when no display can be opened, which leaves room for a
  // useful message.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "these tests need a display: run them through run_with_wm.sh\n");
    return 1;
  }
  // The window manager may still be starting, so it is given the same bounded wait as everything
  // else. Ending with 1 makes its absence a failed run, not a skipped one.
  if (!eventually(window_manager_running)) {
    std::fprintf(stderr, "no window manager came up on the display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
