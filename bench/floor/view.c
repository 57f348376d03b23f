/* The engine's floor: a window holding nothing but a web view, drawn as the kiosk draws (no
 * accelerated compositing), showing a blank page, or the page at FLOOR_URL when that is set.
 * Built against WebKitGTK 4.1 or, with -DWEBKIT_6, WebKitGTK 6.0; the title is FLOOR_TITLE when
 * that is set, else "bench-floor". */
#ifdef WEBKIT_6
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

static GtkWidget* make_view(void) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, NULL));
  g_object_unref(settings);
  const char* url = g_getenv("FLOOR_URL");
  if (url != NULL)
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>floor</p>", NULL);
  return view;
}

static const char* title(void) {
  const char* t = g_getenv("FLOOR_TITLE");
  return t != NULL ? t : "bench-floor";
}

#ifdef WEBKIT_6
static void activate(GtkApplication* app, gpointer unused) {
  (void)unused;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_title(GTK_WINDOW(window), title());
  gtk_window_set_child(GTK_WINDOW(window), make_view());
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  (void)argc;
  GtkApplication* app = gtk_application_new("com.kelvora.bench.floor", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  return status;
}
#else
int main(void) {
  gtk_init(NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_title(GTK_WINDOW(window), title());
  gtk_container_add(GTK_CONTAINER(window), make_view());
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
#endif
