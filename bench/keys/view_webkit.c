/* A window holding nothing but a web view with a blank page, to measure what key presses cost
 * the engine's own process (WebKitGTK 4.1 or, with -DWEBKIT_6, WebKitGTK 6.0). */
#ifdef WEBKIT_6
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#ifdef WEBKIT_6
/* Runs from inside g_application_run. The window belongs to the application, so closing it, the
   last one, ends the run; no "destroy" handler is needed as in the GTK 3 branch. */
static void activate(GtkApplication* app, gpointer unused) {
  (void)unused;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_title(GTK_WINDOW(window), "bench-keys");
  GtkWidget* view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>keys</p>", NULL);
  gtk_window_present(GTK_WINDOW(window));
  /* Key presses go to the focused widget, so the view must hold the focus for them to reach the
     page. */
  gtk_widget_grab_focus(view);
}

int main(int argc, char** argv) {
  /* Non-unique, so each start runs its own window instead of activating an instance that is
     already running. */
  GtkApplication* app = gtk_application_new("com.kelvora.bench.keys", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
#else
int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_title(GTK_WINDOW(window), "bench-keys");
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>keys</p>", NULL);
  /* GTK 3's loop does not end with its last window; without this the process would run on. */
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
#endif
