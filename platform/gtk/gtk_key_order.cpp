#include "platform/gtk/gtk_key_order.h"

#include <webkit2/webkit2.h>

namespace quovan::gtk {

namespace {

bool inWebView(GtkWidget* widget) {
    for (; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
        if (WEBKIT_IS_WEB_VIEW(widget)) return true;
    }
    return false;
}

}  // namespace

// Connected handlers run before GtkWindow's own, which would try the accelerators first.
PageFirstKeys::PageFirstKeys(GtkWindow* window)
    : pressed_(window, "key-press-event", G_CALLBACK(onKeyPress), nullptr) {}

gboolean PageFirstKeys::onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    if (!inWebView(gtk_window_get_focus(window))) return GDK_EVENT_PROPAGATE;  // GTK's own order
    // A fresh key: the web view takes it and hands it to the page. WebKit sends a key the page
    // left unhandled through GTK once more, and then the view declines it: only now is it a
    // shortcut.
    if (gtk_window_propagate_key_event(window, event)) return GDK_EVENT_STOP;
    if (gtk_window_activate_key(window, event)) return GDK_EVENT_STOP;
    // The window's own bindings (focus moves and the like), as GTK would offer them last. The
    // key stops here in any case: GTK's order would give it to the web view again, which would
    // send it to the page a second time.
    gtk_bindings_activate_event(G_OBJECT(window), event);
    return GDK_EVENT_STOP;
}

}  // namespace quovan::gtk
