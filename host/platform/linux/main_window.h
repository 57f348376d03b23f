#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge/dispatcher.h"
#include "core/assets.h"
#include "core/known_folders.h"
#include "glib_ptr.h"

namespace kelvora::platform {

// The window "main": one GTK window holding one web view that shows the embedded UI from the
// fixed origin, locked to that origin, with the bridge wired to `dispatcher`.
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
  static void on_window_destroy(GtkWidget*, gpointer self);

  const bridge::Dispatcher& dispatcher_;
  AssetStore assets_;
  bool automation_;
  glib::ObjectPtr<WebKitWebsiteDataManager> data_manager_;
  glib::ObjectPtr<WebKitWebContext> context_;
  glib::ObjectPtr<WebKitUserContentManager> content_manager_;
  GtkWidget* window_ = nullptr;     // toplevel: GTK holds it until destroyed
  WebKitWebView* view_ = nullptr;   // owned by the window
};

}  // namespace kelvora::platform
