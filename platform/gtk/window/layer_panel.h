#pragma once
// The narrow panel on desktops with layer-shell surfaces (wlroots, KDE): a surface of the "top"
// layer, above ordinary windows, anchored to the edges of the screen that the panel's frame
// touches, so that the compositor fits it to the area its bars leave free. Wayland tells a normal
// window neither its position nor a keep-above wish; a layer surface is the protocol's way to
// both. It cannot become a normal window again, so it is a window of its own: while it shows, it
// holds the main window's page and the buttons of its header bar.

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "platform/activation.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/rules/window_geometry.h"
#include "platform/gtk/window/page_keys.h"

namespace quovan::gtk {

class LayerPanel {
  public:
    // `closed` runs when the user closes the panel (its close button).
    LayerPanel(GtkApplication* app, const char* title, std::function<void()> closed);
    ~LayerPanel();
    LayerPanel(const LayerPanel&) = delete;
    LayerPanel& operator=(const LayerPanel&) = delete;

    // True when the display is Wayland and its compositor offers layer surfaces.
    static bool supported();

    GtkWindow* native() const { return GTK_WINDOW(window_); }
    GtkHeaderBar* header() const { return GTK_HEADER_BAR(header_); }
    // Where the page goes, below the header bar.
    GtkBox* body() const { return GTK_BOX(body_); }

    // On the output the compositor chooses: GTK knows only the outputs a window entered, not
    // which holds most of it, while the compositor takes the focused window's (sway: the one
    // holding its centre; KWin: the active output).
    void place(const LayerPlacement& placement);
    // In front, with the user's act: KWin lets a layer surface take the keyboard for a token;
    // sway 1.7 gives it the keyboard whenever it maps.
    void present(const platform::Activation& activation);
    void hide();
    bool visible() const;

  private:
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);

    GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list; destroyed with us
    GtkWidget* header_ = nullptr;
    GtkWidget* body_ = nullptr;
    std::function<void()> closed_;
    SignalConnection deleted_;
    std::optional<PageFirstKeys> keys_;
};

}  // namespace quovan::gtk
