/* The baseline of the desktop benchmark: the least a WebKitGTK program does to show a page in a
 * window. With --sandbox its web processes run in WebKit's bubblewrap sandbox, as the app's do.
 * Usage: webkit_baseline [--sandbox] <url> */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    int first = 1;
    const gboolean sandbox = argc > 1 && strcmp(argv[1], "--sandbox") == 0;
    if (sandbox) ++first;
    if (argc <= first) return 2;
    gtk_init(&argc, &argv);
    /* Before the first web view, which starts the network process. */
    if (sandbox) webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    gtk_window_set_title(GTK_WINDOW(window), "Baseline");
    GtkWidget* web = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), web);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), argv[first]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
