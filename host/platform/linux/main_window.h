#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <memory>

#include "bridge/dispatcher.h"
#include "counter_lock.h"
#include "core/assets.h"
#include "core/known_folders.h"
#include "glib_ptr.h"

namespace kelvora::platform {

// The window "main": one GTK window holding one web view that shows the embedded UI from the
// fixed origin, locked to that origin, with the bridge wired to `dispatcher`.
//
// The view opens no other window, prints nothing itself, downloads nothing and offers only the
// editing entries of its context menu; while the counter is locked it opens no file chooser.
// A web process that ends or stops answering (for kWebProcessPatience) is recorded in the crash
// log and the page is loaded again; after kMaxWebProcessEnds such ends within kWebProcessWindow
// the window closes and exit_code() says so, so that the session starts the kiosk afresh.
class MainWindow {
 public:
  MainWindow(const KnownFolders& folders, const bridge::Dispatcher& dispatcher, AssetStore assets,
             bool automation);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window and loads the start page (under automation the driver loads pages).
  void show();
  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  // Kiosk mode or the counter session.
  bool locked() const { return lock_->locked(); }
  // 0, or not 0 when the window closed because the web process kept ending.
  int exit_code() const { return exit_code_; }

  static constexpr std::chrono::seconds kWebProcessPatience{10};
  static constexpr int kMaxWebProcessEnds = 3;
  static constexpr std::chrono::seconds kWebProcessWindow{60};

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer);
  static void on_download(WebKitWebContext*, WebKitDownload* download, gpointer);
  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsiveness(GObject*, GParamSpec*, gpointer self);
  static gboolean on_unresponsive_too_long(gpointer self);
  void web_process_ended(const char* why);
  static void on_window_destroy(GtkWidget*, gpointer self);

  const bridge::Dispatcher& dispatcher_;
  AssetStore assets_;
  bool automation_;
  glib::ObjectPtr<WebKitWebsiteDataManager> data_manager_;
  glib::ObjectPtr<WebKitWebContext> context_;
  glib::ObjectPtr<WebKitUserContentManager> content_manager_;
  GtkWidget* window_ = nullptr;     // toplevel: GTK holds it until destroyed
  WebKitWebView* view_ = nullptr;   // owned by the window
  std::unique_ptr<CounterLock> lock_;
  guint unresponsive_timer_ = 0;
  std::deque<std::chrono::steady_clock::time_point> web_process_ends_;
  int exit_code_ = 0;
};

}  // namespace kelvora::platform
