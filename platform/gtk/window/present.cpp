/*
 * Gathers a token and a timestamp for the display's backend, then presents the window. The token
 * has to be set before the present call at the end, which is what uses it.
 */
#include "platform/gtk/window/present.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include "platform/gtk/rules/activation_token.h"

namespace quovan::gtk {

void presentWindow(GtkWindow* window, const platform::Activation& activation) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    const char* token = activation.token && usableActivationToken(*activation.token)
                            ? activation.token->c_str()
                            : nullptr;
    // Zero when no event is being handled.
    guint32 time = gtk_get_current_event_time();
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        // Without a token GDK keeps what it has: the launcher's token of this process's own start,
        // for the first window it shows.
        if (token != nullptr) gdk_wayland_display_set_startup_notification_id(display, token);
    } else if (GDK_IS_X11_DISPLAY(display)) {
        if (token != nullptr) {
            gtk_window_set_startup_id(window, token);
            // A time carried by the token wins over the current event's; otherwise that one stays.
            if (const auto launched = startupIdTime(token)) time = *launched;
        }
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
        // Asking the server needs a realized X11 window; without one, time stays 0.
        if (time == 0 && native != nullptr && GDK_IS_X11_WINDOW(native)) {
            time = gdk_x11_get_server_time(native);
        }
    }
    gtk_window_present_with_time(window, time != 0 ? time : GDK_CURRENT_TIME);
}

}  // namespace quovan::gtk
