/*
 * Builds an undecorated toplevel on the Wayland layer shell, with a header bar above an expanding
 * body, and pins it to screen edges. The constructor sets up the layer surface and its widgets but
 * leaves the window hidden; a placement then sets anchors, margins and size, and presenting shows
 * it. Closing is only reported through the callback given at construction, so the same window can
 * be hidden and shown again. The window pointer becomes null if GTK destroys the window first,
 * which is why later calls test it.
 */
#include "platform/gtk/window/layer_panel.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>

#include <algorithm>

#include "platform/gtk/window/present.h"

namespace quovan::gtk {

LayerPanel::LayerPanel(GtkApplication* app, const char* title, std::function<void()> closed)
    : closed_(std::move(closed)) {
    window_ = gtk_application_window_new(app);
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
    gtk_window_set_title(native(), title);
    // A layer surface has no window decorations of its own: the header bar is a plain row.
    gtk_window_set_decorated(native(), FALSE);
    // Must come before the window is realized: the surface takes its layer role when it is
    // created.
    gtk_layer_init_for_window(native());
    gtk_layer_set_namespace(native(), "quovan-hub");
    gtk_layer_set_layer(native(), GTK_LAYER_SHELL_LAYER_TOP);
    // Other surfaces' exclusive zones (bars, docks) are respected: the panel fits the work area.
    gtk_layer_set_exclusive_zone(native(), 0);
    // The page takes typing when the user clicks into it, and gives it back on a click elsewhere.
    if (gtk_layer_get_protocol_version() >= 4) {
        gtk_layer_set_keyboard_mode(native(), GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
    } else {
        // Before version 4 the protocol has no on-demand mode, only keyboard focus or none.
        gtk_layer_set_keyboard_interactivity(native(), TRUE);
    }

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    header_ = gtk_header_bar_new();
    gtk_header_bar_set_title(header(), title);
    gtk_header_bar_set_show_close_button(header(), TRUE);
    gtk_box_pack_start(GTK_BOX(column), header_, FALSE, FALSE, 0);
    body_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), body_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    // Shows the column and its children, not the window, which stays out of sight until it is
    // presented.
    gtk_widget_show_all(column);
    deleted_ = SignalConnection(window_, "delete-event", G_CALLBACK(onDelete), this);
    keys_.emplace(native());
}

LayerPanel::~LayerPanel() {
    deleted_.disconnect();
    keys_.reset();
    if (window_ != nullptr) {
        // Unregistered before the destroy, so GTK keeps no address inside an object that is going
        // away.
        g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        gtk_widget_destroy(window_);
    }
}

bool LayerPanel::supported() {
    GdkDisplay* display = gdk_display_get_default();
    // The display type is tested first, so the layer-shell query runs only on Wayland.
    return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display) && gtk_layer_is_supported();
}

void LayerPanel::place(const LayerPlacement& p) {
    if (window_ == nullptr) return;
    gtk_layer_set_monitor(native(), nullptr);
    // All four edges are set each time, false ones included, so no anchor from an earlier
    // placement lingers.
    gtk_layer_set_anchor(native(), GTK_LAYER_SHELL_EDGE_LEFT, p.left);
    gtk_layer_set_anchor(native(), GTK_LAYER_SHELL_EDGE_RIGHT, p.right);
    gtk_layer_set_anchor(native(), GTK_LAYER_SHELL_EDGE_TOP, p.top);
    gtk_layer_set_anchor(native(), GTK_LAYER_SHELL_EDGE_BOTTOM, p.bottom);
    gtk_layer_set_margin(native(), GTK_LAYER_SHELL_EDGE_LEFT, p.marginLeft);
    gtk_layer_set_margin(native(), GTK_LAYER_SHELL_EDGE_RIGHT, p.marginRight);
    gtk_layer_set_margin(native(), GTK_LAYER_SHELL_EDGE_TOP, p.marginTop);
    gtk_layer_set_margin(native(), GTK_LAYER_SHELL_EDGE_BOTTOM, p.marginBottom);
    // The surface takes the window's size request; a dimension left to the compositor (0) takes
    // whatever it gives.
    gtk_widget_set_size_request(window_, p.width > 0 ? p.width : -1, p.height > 0 ? p.height : -1);
    // GTK wants sizes above zero here: a 400 by 0 placement requests 400 by -1 (unset) and resizes
    // to 400 by 1, which also drops a larger earlier height.
    gtk_window_resize(native(), std::max(1, p.width), std::max(1, p.height));
}

void LayerPanel::present(const platform::Activation& activation) {
    if (window_ == nullptr) return;
    gtk_widget_show(window_);
    presentWindow(native(), activation);
}

void LayerPanel::hide() {
    if (window_ != nullptr) gtk_widget_hide(window_);
}

bool LayerPanel::visible() const {
    return window_ != nullptr && gtk_widget_get_visible(window_);
}

gboolean LayerPanel::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* panel = static_cast<LayerPanel*>(self);
    if (panel->closed_) panel->closed_();
    // TRUE stops GTK's default handler, which would destroy the window.
    return TRUE;
}

}  // namespace quovan::gtk
