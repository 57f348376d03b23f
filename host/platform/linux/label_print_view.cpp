/*
 * Prints one page at a time through a hidden web view and a GTK print dialog. print() starts the
 * load and opens the dialog side by side; printing begins once the user has confirmed and the load
 * has finished, whichever comes last, with loaded_ and print_when_loaded_ carrying that meeting. A
 * set operation_ marks a print in progress and sends newer pages to pending_. Cancelling and
 * completion both end in finish(), which drops the view and takes up the waiting page.
 */
#include "label_print_view.h"

#include <gio/gio.h>
#include <gtk/gtkunixprint.h>

#include <cstdio>
#include <string>
#include <utility>

#include "navigation_decision.h"

namespace kelvora::platform {
namespace {

// The printing system's printers, and nothing else: no print to file, no command line.
constexpr const char* kLockedBackends = "cups";

// The choices WebKit's own print dialog offers: WebKit lays the pages out itself.
constexpr auto kManualCapabilities = static_cast<GtkPrintCapabilities>(
    GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
    GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
    GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT);

// Gives the absolute, escaped form, so "my label.html" ends in "my%20label.html". on_decide_policy
// compares the result as text with the address being loaded.
std::string file_uri(const std::filesystem::path& page) {
  auto file = glib::adopt(g_file_new_for_path(std::filesystem::absolute(page).c_str()));
  glib::CharPtr uri(g_file_get_uri(file.get()));
  return uri.get();
}

}  // namespace

LabelPrintView::LabelPrintView(GtkWindow* parent, std::function<bool()> locked)
    : parent_(parent), locked_(std::move(locked)) {
  g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  gchar* backends = nullptr;
  // Remembered now because open_dialog() overwrites this process-wide setting. g_object_get hands
  // out a copy, which `held` frees.
  g_object_get(gtk_settings_get_default(), "gtk-print-backends", &backends, nullptr);
  glib::CharPtr held(backends);
  default_backends_ = backends != nullptr ? backends : "";
}

// The idle source goes first, since it would call finish() on a dead object. The dialog is
// destroyed while dialog_ still exists, because its "destroy" handler writes to that member. The
// operation's handlers are cut before the reference is dropped, as others may still hold the
// operation.
LabelPrintView::~LabelPrintView() {
  if (done_source_ != 0) g_source_remove(done_source_);
  if (parent_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  if (dialog_ != nullptr) gtk_widget_destroy(dialog_);
  if (operation_) g_signal_handlers_disconnect_by_data(operation_.get(), this);
  operation_.reset();
  if (holder_ != nullptr) gtk_widget_destroy(holder_);
}

void LabelPrintView::print(const std::filesystem::path& page) {
  if (operation_) {
    // The view is being printed: the newer page gets a dialog of its own once it is done.
    pending_ = page;
    return;
  }
  // Set before the load starts, because the policy check for that load already compares against
  // it.
  page_uri_ = file_uri(page);
  make_view();
  // A view reused while the dialog is open may have finished an earlier page; that must not count
  // for this one.
  loaded_ = false;
  webkit_web_view_load_uri(view_, page_uri_.c_str());
  // A dialog that is already open stays and now stands for the new page.
  if (dialog_ == nullptr) open_dialog();
}

void LabelPrintView::make_view() {
  if (view_ != nullptr) return;
  // An ephemeral context keeps its website data in memory. The view takes its own references to
  // the context and settings, so the local ones may go at the end of this function.
  auto context = glib::adopt(webkit_web_context_new_ephemeral());
  auto settings = glib::adopt(webkit_settings_new());
  g_object_set(settings.get(), "enable-javascript", FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE, nullptr);
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings", settings.get(), nullptr));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // Laid out at a size of its own, never mapped on the screen.
  holder_ = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(holder_), GTK_WIDGET(view_));  // the holder owns the view
  gtk_widget_show_all(holder_);
}

void LabelPrintView::open_dialog() {
  // GTK loads the backends this setting names each time a print dialog is made.
  g_object_set(gtk_settings_get_default(), "gtk-print-backends",
               locked_() ? kLockedBackends : default_backends_.c_str(), nullptr);
  dialog_ = gtk_print_unix_dialog_new(nullptr, parent_);
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(dialog, kManualCapabilities);
  if (settings_) gtk_print_unix_dialog_set_settings(dialog, settings_.get());
  if (page_setup_) gtk_print_unix_dialog_set_page_setup(dialog, page_setup_.get());
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  g_signal_connect(dialog_, "destroy", G_CALLBACK(gtk_widget_destroyed), &dialog_);
  gtk_widget_show(dialog_);
  gtk_window_present(GTK_WINDOW(dialog_));
}

void LabelPrintView::on_response(GtkDialog* dialog, gint response, gpointer self_ptr) {
  auto* self = static_cast<LabelPrintView*>(self_ptr);
  // Cancelling and closing the dialog give other response codes and lead to finish().
  const bool print = response == GTK_RESPONSE_OK;
  if (print) {
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    // Settings and page setup must be taken before the dialog is destroyed below. The page setup
    // is borrowed from the dialog, so it needs a reference of its own.
    self->settings_ = glib::adopt(gtk_print_unix_dialog_get_settings(unix_dialog));  // a new object
    if (auto* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog)) {
      gtk_print_settings_set_printer(self->settings_.get(), gtk_printer_get_name(printer));
    }
    self->page_setup_ = glib::retain(gtk_print_unix_dialog_get_page_setup(unix_dialog));
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));  // clears dialog_
  if (!print) {
    self->finish();
  } else if (self->loaded_) {
    self->start_printing();
  } else {
    self->print_when_loaded_ = true;
  }
}

void LabelPrintView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<LabelPrintView*>(self_ptr);
  if (event != WEBKIT_LOAD_FINISHED) return;
  self->loaded_ = true;
  // The user confirmed before the page was ready, so printing was left to this point.
  if (self->print_when_loaded_) self->start_printing();
}

gboolean LabelPrintView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self_ptr) {
  auto* self = static_cast<LabelPrintView*>(self_ptr);
  // The page it was given, and nowhere else.
  return decide_navigation(decision, type, [self](std::string_view uri) { return uri == self->page_uri_; });
}

void LabelPrintView::start_printing() {
  print_when_loaded_ = false;
  operation_ = glib::adopt(webkit_print_operation_new(view_));
  // webkit_print_operation_print shows no dialog, so the choices made in ours have to be passed on
  // here.
  if (settings_) webkit_print_operation_set_print_settings(operation_.get(), settings_.get());
  if (page_setup_) webkit_print_operation_set_page_setup(operation_.get(), page_setup_.get());
  g_signal_connect(operation_.get(), "failed", G_CALLBACK(on_print_failed), this);
  g_signal_connect(operation_.get(), "finished", G_CALLBACK(on_print_done), this);
  webkit_print_operation_print(operation_.get());
}

// Cleanup is not done here: WebKit emits "finished" after "failed" as well, and on_print_done
// handles it.
void LabelPrintView::on_print_failed(WebKitPrintOperation*, GError* error, gpointer) {
  std::fprintf(stderr, "kelvora-kiosk: printing the label failed: %s\n", glib::message(error).c_str());
}

void LabelPrintView::on_print_done(WebKitPrintOperation*, gpointer self_ptr) {
  auto* self = static_cast<LabelPrintView*>(self_ptr);
  // The operation is still emitting: let it go, and the view, once it has returned.
  self->done_source_ = g_idle_add(
      [](gpointer p) -> gboolean {
        auto* view = static_cast<LabelPrintView*>(p);
        // Cleared first, since the source ends with this call and the destructor must not remove a
        // stale id.
        view->done_source_ = 0;
        view->finish();
        return G_SOURCE_REMOVE;
      },
      self);
}

void LabelPrintView::finish() {
  print_when_loaded_ = false;
  loaded_ = false;
  if (operation_) g_signal_handlers_disconnect_by_data(operation_.get(), this);
  operation_.reset();
  if (holder_ != nullptr) gtk_widget_destroy(holder_);  // and the view with it
  holder_ = nullptr;
  view_ = nullptr;
  // Comes last, because print() would queue the page again while operation_ is set. If B and then
  // C arrive while A prints, C has replaced B and is the one printed next.
  if (auto next = std::exchange(pending_, std::nullopt)) print(*next);
}

}  // namespace kelvora::platform
