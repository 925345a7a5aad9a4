#include "platform/gtk/window/configure_notice.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace quovan::gtk {

namespace {
// Long enough for a window manager that does answer (its notice then comes first).
constexpr guint kSettleMs = 400;
}  // namespace

void ConfigureNotice::requested(GtkWidget* toplevel) {
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(toplevel))) return;
    toplevel_ = toplevel;
    soon_ = SourceId(g_timeout_add(
        kSettleMs,
        [](gpointer self) -> gboolean {
            auto* notice = static_cast<ConfigureNotice*>(self);
            // A window about to show has its request answered once it maps.
            if (gtk_widget_get_visible(notice->toplevel_) &&
                !gtk_widget_get_mapped(notice->toplevel_)) {
                return G_SOURCE_CONTINUE;
            }
            notice->soon_.forget();
            notice->send();
            return G_SOURCE_REMOVE;
        },
        this));
}

void ConfigureNotice::send() {
    GdkWindow* window = gtk_widget_get_window(toplevel_);
    if (window == nullptr || !gtk_widget_get_mapped(toplevel_) || !GDK_IS_X11_WINDOW(window)) {
        return;  // hidden again: the next showing asks anew
    }
    Display* xdisplay = GDK_WINDOW_XDISPLAY(window);
    const ::Window xid = GDK_WINDOW_XID(window);
    ::Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    gdk_x11_display_error_trap_push(gdk_window_get_display(window));
    const bool known =
        XGetGeometry(xdisplay, xid, &root, &x, &y, &width, &height, &border, &depth) != 0 &&
        XTranslateCoordinates(xdisplay, xid, root, 0, 0, &rootX, &rootY, &child);
    if (known) {
        // As the conventions ask: root coordinates of the window's own corner.
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.send_event = True;
        event.xconfigure.display = xdisplay;
        event.xconfigure.event = xid;
        event.xconfigure.window = xid;
        event.xconfigure.x = rootX;
        event.xconfigure.y = rootY;
        event.xconfigure.width = int(width);
        event.xconfigure.height = int(height);
        event.xconfigure.border_width = int(border);
        event.xconfigure.above = None;
        event.xconfigure.override_redirect = False;
        XSendEvent(xdisplay, xid, False, StructureNotifyMask, &event);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window));
}

}  // namespace quovan::gtk
