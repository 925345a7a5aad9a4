/* The baseline of the desktop benchmark: the least a WebKitGTK program does to show a page in a
 * window. Usage: webkit_baseline <url> */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    gtk_window_set_title(GTK_WINDOW(window), "Baseline");
    GtkWidget* web = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), web);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
