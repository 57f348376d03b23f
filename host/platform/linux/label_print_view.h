#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "glib_ptr.h"

namespace kelvora::platform {

// Prints label pages inside the kiosk: the page is loaded in a web view of its own (scripts off,
// no navigation, no windows, no context menu, never shown) and WebKit prints it after GTK's
// print dialog, which is modal over the main window and returns to it. No outside program is
// started. While the counter is locked the dialog offers the printing system's printers only:
// GTK's other print backends (print to file with its file chooser, a command line) are not
// loaded. Main thread only.
class LabelPrintView {
 public:
  LabelPrintView(GtkWindow* parent, std::function<bool()> locked);
  ~LabelPrintView();
  LabelPrintView(const LabelPrintView&) = delete;
  LabelPrintView& operator=(const LabelPrintView&) = delete;

  // Loads `page` and opens the print dialog for it. While a dialog is open, a newer page takes
  // the place of the one it would print.
  void print(const std::filesystem::path& page);

 private:
  static void on_response(GtkDialog* dialog, gint response, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_print_done(WebKitPrintOperation*, gpointer self);
  static void on_print_failed(WebKitPrintOperation*, GError* error, gpointer self);

  void make_view();
  void open_dialog();
  void start_printing();
  void finish();

  GtkWindow* parent_;  // weak: cleared by GLib when the main window goes
  std::function<bool()> locked_;
  std::string default_backends_;
  glib::ObjectPtr<GtkPrintSettings> settings_;  // the last choices, offered again
  glib::ObjectPtr<GtkPageSetup> page_setup_;
  GtkWidget* holder_ = nullptr;  // an offscreen window owning the view
  WebKitWebView* view_ = nullptr;
  std::string page_uri_;
  bool loaded_ = false;
  bool print_when_loaded_ = false;
  GtkWidget* dialog_ = nullptr;
  glib::ObjectPtr<WebKitPrintOperation> operation_;
  std::optional<std::filesystem::path> pending_;  // a page that came while one was printing
  guint done_source_ = 0;
};

}  // namespace kelvora::platform
