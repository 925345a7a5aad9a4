#pragma once
// Small helpers the window's files share.

#include <gtk/gtk.h>

#include <cmath>
#include <optional>

#include "platform/geometry.h"

namespace quovan::gtk::window_support {

inline int px(double v) {
    return static_cast<int>(std::lround(v));
}

// Frames that differ by less than a pixel on each side are the same frame.
inline bool sameFrame(platform::Rect a, platform::Rect b) {
    return std::abs(a.x - b.x) < 1.5 && std::abs(a.y - b.y) < 1.5 &&
           std::abs(a.width - b.width) < 1.5 && std::abs(a.height - b.height) < 1.5;
}

inline GdkMonitor* primaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return nullptr;
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// Moves a widget to another container without letting it be destroyed on the way.
template <typename Add>
void reparent(GtkWidget* widget, Add add) {
    g_object_ref(widget);
    if (GtkWidget* parent = gtk_widget_get_parent(widget)) {
        gtk_container_remove(GTK_CONTAINER(parent), widget);
    }
    add(widget);
    g_object_unref(widget);
}

// The rectangle of `widget` within `toplevel`'s own coordinates, if it has been laid out.
inline std::optional<platform::Rect> boxIn(GtkWidget* widget, GtkWidget* toplevel) {
    if (widget == nullptr || !gtk_widget_get_visible(widget) || !gtk_widget_get_realized(widget)) {
        return std::nullopt;
    }
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) return std::nullopt;
    return platform::Rect{double(x), double(y), double(gtk_widget_get_allocated_width(widget)),
                          double(gtk_widget_get_allocated_height(widget))};
}

}  // namespace quovan::gtk::window_support
