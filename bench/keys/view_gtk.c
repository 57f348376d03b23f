/* The peer: the same window with a GTK text view instead of a web view, so the toolkit's own cost
 * per key press shows apart from the engine's. */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_title(GTK_WINDOW(window), "bench-keys");
  GtkWidget* text = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), text);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(text);
  gtk_main();
  return 0;
}
