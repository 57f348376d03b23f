/*
 * Builds the kiosk's main window around one web view and answers what that view asks for. The
 * constructor sets up the persistent profile and web context, then the bridge and settings, then
 * the view, and last the window that owns it; show() starts the first load. The callbacks get the
 * object back through their user-data pointer and serve assets, pass bridge messages to the
 * dispatcher or refuse what the kiosk does not offer. Destroying the window clears window_ and
 * view_ and ends the event loop. A web process that dies or hangs ends up in web_process_ended,
 * which reloads the page or gives up.
 */
#include "main_window.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bridge_scripts.h"
#include "core/app_identity.h"
#include "core/crash_recorder.h"
#include "core/navigation_policy.h"
#include "key_gesture_release.h"
#include "navigation_decision.h"

namespace kelvora::platform {
namespace {

// Finishes the request as a failed load, not as a page with an error status. The request does not
// take over the error, so the guard frees it here.
void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
  glib::ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// The two scripts share no variables: one runs in the page's world, the other in kBridgeWorld, and
// they meet only through events on the document. Both therefore need the same frame and the same
// start time. The manager keeps its own reference to each script, so ours is dropped after adding.
void add_user_scripts(WebKitUserContentManager* ucm) {
  auto* page = webkit_user_script_new(kPageWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kEmbeddedOnly, nullptr);
  webkit_user_content_manager_add_script(ucm, page);
  webkit_user_script_unref(page);
  auto* relay = webkit_user_script_new_for_world(kRelayWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                 kEmbeddedOnly, nullptr);
  webkit_user_content_manager_add_script(ucm, relay);
  webkit_user_script_unref(relay);
}

}  // namespace

MainWindow::MainWindow(const KnownFolders& folders, const bridge::Dispatcher& dispatcher, AssetStore assets,
                       bool automation)
    : dispatcher_(dispatcher), assets_(assets), automation_(automation) {
  // Persistent profile: local storage of earlier runs is found again.
  const std::string data_dir = (folders.app_data / "webview").string();
  const std::string cache_dir = (folders.app_cache / "webview").string();
  data_manager_ = glib::adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                              "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = glib::adopt(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  if (!context_) crash::fatal("cannot create the web context");

  // The object itself is the callback's user data, with no destroy function, so it has to stay in
  // place for as long as the context can ask for assets.
  webkit_web_context_register_uri_scheme(context_.get(), std::string(kAssetScheme).c_str(), on_scheme_request, this,
                                         nullptr);
  auto* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());

  // The context must allow automation before a session can start, and the view below must be
  // created as controlled by it; both follow the same flag.
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_manager_ = glib::adopt(webkit_user_content_manager_new());
  // The handler exists only in the world named here, which must be the one the relay script runs
  // in, or the relay finds no handler to post to.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(), kBridgeHandler,
                                                                          kBridgeWorld);
  // The detail after "::" is the handler's name and must stay equal to kBridgeHandler; otherwise
  // messages arrive with no callback to answer them.
  g_signal_connect(content_manager_.get(), "script-message-with-reply-received::kelvora", G_CALLBACK(on_message),
                   this);
  add_user_scripts(content_manager_.get());

  auto settings = glib::adopt(webkit_settings_new());
  g_object_set(settings.get(), "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-write-console-messages-to-stdout", TRUE, "enable-back-forward-navigation-gestures", FALSE,
               nullptr);
  // Drawn without accelerated compositing: the UI needs no 3D or video, and with compositing on
  // the web process alone took about 110 MB more PSS on the cockpit (software GL, measured in
  // bench/startup). A setting of the view, so it holds under X11 and Wayland alike.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  install_key_gesture_release(settings.get(), content_manager_.get());

  // The context, the content manager and the automation flag can be set only at construction,
  // which is why everything above comes before the view and is passed in one call.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       content_manager_.get(), "settings", settings.get(),
                                       "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  if (view_ == nullptr) crash::fatal("cannot create the web view");
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(on_file_chooser), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), this);
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(on_download), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_ == nullptr) crash::fatal("cannot create the main window");
  const auto& cfg = kMainWindow;
  gtk_window_set_title(GTK_WINDOW(window_), std::string(cfg.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), cfg.width, cfg.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), cfg.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), cfg.decorated);
  gtk_window_set_role(GTK_WINDOW(window_), std::string(cfg.label).c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));  // the window owns the view
  g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
  lock_ = std::make_unique<CounterLock>(GTK_WINDOW(window_));
}

// If the window is still there, its handlers are disconnected before it is destroyed, so that
// on_window_destroy does not run on a half-destroyed object or quit an event loop that is not ours
// to end. The timer goes first because its callback holds this object's address.
MainWindow::~MainWindow() {
  if (unresponsive_timer_ != 0) g_source_remove(unresponsive_timer_);
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

// Runs however the window goes: closed by the user, by the page or by web_process_ended. The
// cleared pointers are what the later callbacks and the destructor test before they touch a
// widget.
void MainWindow::on_window_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  self->window_ = nullptr;
  self->view_ = nullptr;
  gtk_main_quit();
}

void MainWindow::show() {
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  // The page gets the keyboard at once, so typing works without a click first.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  // Under automation nothing is loaded here; the session is given this view and does its own
  // navigation.
  if (!automation_) webkit_web_view_load_uri(view_, std::string(kStartUrl).c_str());
}

// Answers one request of the asset scheme. The origin is checked before the path is looked at, so
// a URI of the same scheme with another host gets no asset. Each path through the function
// finishes the request exactly once.
void MainWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_embedded_origin(uri)) {
    finish_with_error(request, "unknown origin");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = self->assets_.serve(path != nullptr ? path : "/");
  if (!asset) {
    finish_with_error(request, "asset not found");
    return;
  }
  // Taken before the move on the next line, after which asset->body no longer holds the content.
  const auto size = static_cast<gint64>(asset->body.size());
  // The body moves to the heap because WebKit may read the stream after this function returns. The
  // GBytes points into that string without copying it and deletes it when the last reference, by
  // then the stream's, is gone.
  auto* body = new std::string(std::move(asset->body));
  glib::BytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                                  [](gpointer p) { delete static_cast<std::string*>(p); }, body));
  auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = glib::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, asset->mime.c_str(), nullptr);
  for (const auto& header : asset_response_headers()) {
    soup_message_headers_append(headers, std::string(header.name).c_str(), std::string(header.value).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// decide_navigation does the work; this view only supplies its rule, may_navigate. The result
// tells WebKit whether the decision was taken here.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  return decide_navigation(decision, type, [](std::string_view uri) { return may_navigate(uri); });
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no second window, ever
}

// Passes one bridge request to the dispatcher. A message that is not a string is dispatched as an
// empty text. TRUE tells WebKit that the reply is handled here, even if it is sent later.
gboolean MainWindow::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  std::string text;
  if (jsc_value_is_string(message)) {
    glib::CharPtr raw(jsc_value_to_string(message));
    text = raw.get();
  }
  // Both stay alive until the answer is sent, which may be later (background facilities).
  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                 webkit_script_message_reply_unref);
  // The context is only borrowed from the message, so it gets a reference of its own; the answer's
  // string has to be created in it, possibly long after the message is gone.
  std::shared_ptr<JSCContext> context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), g_object_unref);
  self->dispatcher_.dispatch_message(text, bridge::Reply([held, context](bridge::Answer answer) {
    // The envelope must be valid JSON, because the relay script pastes it unparsed into its event:
    // for request 7 it sends {"id":7,"answer":<envelope>}. These calls belong to the main thread,
    // so background work has to come back there before it answers.
    const std::string envelope = answer.to_envelope();
    auto value = glib::adopt(jsc_value_new_string(context.get(), envelope.c_str()));
    webkit_script_message_reply_return_value(held.get(), value.get());
  }));
  return TRUE;
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "kelvora-kiosk");
  webkit_application_info_set_version(info, 2, 3, 30);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

// The session gets the window's existing view instead of a new one, so automation drives the same
// page, scripts and policies as a normal run.
WebKitWebView* MainWindow::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<MainWindow*>(self)->view_;
}

// Reached when the page closes itself, which ends the kiosk as closing the window does.
void MainWindow::on_view_close(WebKitWebView*, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (self->window_ != nullptr) gtk_widget_destroy(self->window_);  // on_window_destroy clears it
}

gboolean MainWindow::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  return TRUE;  // the page's own print dialog is not offered: labels print through their command
}

namespace {

// What the context menu keeps: editing the text under the pointer, nothing that opens, saves,
// navigates or inspects.
bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return true;
    // Separators, submenus and custom items carry none of the actions above, so they are dropped
    // as well.
    default:
      return false;
  }
}

}  // namespace

gboolean MainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                     gpointer) {
  GList* items = webkit_context_menu_get_items(menu);
  // Collected first and removed afterwards, because removing an item changes the list being
  // walked. A menu of Back, Reload and Copy keeps only Copy; one of Back and Reload ends up empty
  // and is not shown.
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (!is_editing_action(webkit_context_menu_item_get_stock_action(item))) dropped.push_back(item);
  }
  for (auto* item : dropped) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;  // TRUE: no menu at all
}

void MainWindow::on_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);  // the kiosk saves no file for the page
}

gboolean MainWindow::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  // Asked afresh at each request, since the page can turn kiosk mode on or off while it runs.
  if (!self->locked()) return FALSE;  // GTK's file chooser
  // A file chooser browses, renames and deletes files: not at a locked counter.
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      self->web_process_ended("the web process crashed; the page is loaded again");
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      self->web_process_ended("the web process exceeded its memory limit; the page is loaded again");
      break;
    // This is the outcome of on_unresponsive_too_long, which ends a hung process itself; it then
    // recovers by the same path as a crash.
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      self->web_process_ended("the web process stopped answering and was ended; the page is loaded again");
      break;
  }
}

// Called at each change of the view's responsiveness. Going quiet starts one timer, and answering
// again in time removes it, so only a process that stays stuck for the whole of
// kWebProcessPatience is ended. An id of 0 means that no timer is running.
void MainWindow::on_responsiveness(GObject*, GParamSpec*, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (self->view_ == nullptr) return;
  if (webkit_web_view_get_is_web_process_responsive(self->view_)) {
    if (self->unresponsive_timer_ != 0) g_source_remove(self->unresponsive_timer_);
    self->unresponsive_timer_ = 0;
  } else if (self->unresponsive_timer_ == 0) {
    self->unresponsive_timer_ =
        g_timeout_add_seconds(static_cast<guint>(kWebProcessPatience.count()), on_unresponsive_too_long, self);
  }
}

gboolean MainWindow::on_unresponsive_too_long(gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise
  // web_process_ended or the destructor would try to remove a source that is no longer there.
  self->unresponsive_timer_ = 0;
  // Tested again because the window may have gone, or the process may have recovered, by the time
  // the timer fires.
  if (self->view_ != nullptr && !webkit_web_view_get_is_web_process_responsive(self->view_)) {
    webkit_web_view_terminate_web_process(self->view_);  // reported by web-process-terminated
  }
  return G_SOURCE_REMOVE;
}

void MainWindow::web_process_ended(const char* why) {
  // A timer still running was meant for the process that has just ended; left alone, it could fire
  // early against the one that replaces it.
  if (unresponsive_timer_ != 0) g_source_remove(unresponsive_timer_);
  unresponsive_timer_ = 0;
  crash::note(why);
  const auto now = std::chrono::steady_clock::now();
  // Only recent ends count. With the three in a minute that the note below names, ends at 0, 20
  // and 50 seconds reach the limit, while at 0, 20 and 61 the first is dropped, two remain and the
  // page is loaded again.
  std::erase_if(web_process_ends_, [&](auto at) { return now - at >= kWebProcessWindow; });
  web_process_ends_.push_back(now);
  if (static_cast<int>(web_process_ends_.size()) >= kMaxWebProcessEnds) {
    // The wording is fixed text, so it has to be changed by hand along with kMaxWebProcessEnds or
    // kWebProcessWindow.
    crash::note("the web process ended three times within a minute; the kiosk ends to be started afresh");
    // run_kiosk returns this after the event loop, so whoever started the program can tell this
    // end from an ordinary close.
    exit_code_ = 1;
    if (window_ != nullptr) gtk_widget_destroy(window_);  // ends the event loop
    // The destroy handler has set view_ to null by now, so the reload below must not be reached.
    return;
  }
  // Whatever the page held in memory is gone; what it stored (the queue) is read again.
  const char* uri = webkit_web_view_get_uri(view_);
  // A page of the embedded origin is reloaded where it was. With no address yet, or one outside
  // that origin, the start page is loaded instead.
  if (uri != nullptr && is_embedded_origin(uri)) {
    webkit_web_view_reload(view_);
  } else {
    webkit_web_view_load_uri(view_, std::string(kStartUrl).c_str());
  }
}

}  // namespace kelvora::platform
