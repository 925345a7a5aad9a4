// The window's frame: what the user sees of it, placing it, its level, and handing the page over
// to the layer panel and back.

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/app/gtk_app.h"
#include "platform/gtk/page/gtk_web_view.h"
#include "platform/gtk/rules/window_geometry.h"
#include "platform/gtk/window/gtk_window.h"
#include "platform/gtk/window/layer_panel.h"
#include "platform/gtk/window/page_holder.h"
#include "platform/gtk/window/window_support.h"

namespace quovan::gtk {

using namespace window_support;

namespace {

// The margins GTK tells an X window manager are invisible (its client-side shadows), in device
// pixels; none where it draws no shadows, as without a compositor, where its border is what the
// user sees.
Margins invisibleMargins(GdkWindow* window) {
    Margins margins;
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    if (gdk_property_get(window, gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS"),
                         gdk_atom_intern_static_string("CARDINAL"), 0, 4 * sizeof(long), FALSE,
                         &type, &format, &length, &data) &&
        data != nullptr && format == 32 && length >= int(4 * sizeof(long))) {
        const auto* values = reinterpret_cast<const long*>(data);  // 32-bit items come as longs
        margins = {double(values[0]), double(values[1]), double(values[2]), double(values[3])};
    }
    g_free(data);
    return margins;
}

}  // namespace

// What the user sees of the window. On X11: the toplevel where it is on screen, less the
// invisible margins GTK announces. On Wayland, where GTK always draws shadows and no border: the
// header bar and the page as laid out. Before the window is laid out, GTK's own position (the
// visible window's) and the content size below the header bar tell it.
platform::Rect GtkWindowImpl::visibleFrame() const {
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(mainWindow(), &x, &y);
    gtk_window_get_size(mainWindow(), &width, &height);
    platform::Rect f{double(x), double(y), double(width), double(height) + headerHeight()};
    if (!positionsKnown()) f.x = f.y = 0;  // Wayland does not tell; never used as a position
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    if (gdkWindow == nullptr || !gtk_widget_get_mapped(window_)) return f;
    if (positionsKnown()) {
        const Margins m =
            logicalMargins(invisibleMargins(gdkWindow), gdk_window_get_scale_factor(gdkWindow));
        gdk_window_get_origin(gdkWindow, &x, &y);
        return visibleWithin({double(x), double(y), double(gdk_window_get_width(gdkWindow)),
                              double(gdk_window_get_height(gdkWindow))},
                             m);
    }
    const auto header = boxIn(header_, window_);
    const auto page = content_ != nullptr ? boxIn(content_->container(), window_) : std::nullopt;
    if (!header || !page) return f;
    f.width = std::max(header->maxX(), page->maxX()) - header->x;
    f.height = std::max(header->maxY(), page->maxY()) - header->y;
    return f;
}

platform::Rect GtkWindowImpl::frame() const {
    if (inPanel_) return panelFrame_;
    return visibleFrame();
}

// GTK places a window by its position and its content size; the visible frame differs from
// those by the header bar and any border, as measured when the window last settled.
void GtkWindowImpl::placeNormal(platform::Rect f, bool exactly) {
    const Chrome c = chrome_.value_or(Chrome{0, 0, 0, headerHeight()});
    const int width = std::max(1, px(f.width - c.width));
    const int height = std::max(1, px(f.height - c.height));
    if (!shown_) gtk_window_set_default_size(mainWindow(), width, height);
    gtk_window_resize(mainWindow(), width, height);
    if (positionsKnown()) {
        gtk_window_move(mainWindow(), px(f.x - c.x), px(f.y - c.y));
        if (exactly) target_ = f;
    }
    configureNotice_.requested(window_);
}

// Once the window is laid out at rest: how its visible frame relates to GTK's terms.
void GtkWindowImpl::measureChrome() {
    if (maximized_ || iconified_ || inPanel_ || !gtk_widget_get_mapped(window_)) return;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(mainWindow(), &x, &y);
    gtk_window_get_size(mainWindow(), &width, &height);
    const platform::Rect v = visibleFrame();
    Chrome c{v.x - x, v.y - y, v.width - width, v.height - height};
    if (!positionsKnown()) c.x = c.y = 0;
    // A layout caught between two states can disagree wildly; borders are a few pixels.
    if (std::abs(c.x) > 8 || std::abs(c.y) > 8 || std::abs(c.width) > 16 || c.height < 0 ||
        c.height > headerHeight() + 16) {
        return;
    }
    chrome_ = c;
    normalFrame_ = v;
}

// Carries out a frame on the main window, leaving or entering the maximized state as needed.
void GtkWindowImpl::applyFrame(platform::Rect f) {
    hiddenFrame_.reset();  // a frame asked for while hidden is the one to come back at
    // The frame it has already (the window came back from the panel as it was): nothing to do,
    // and a maximized or tiled window stays so.
    if (sameFrame(f, visibleFrame()) && !afterUnmaximize_) return;
    if (maximizedFrame_ && sameFrame(f, *maximizedFrame_)) {
        // Back to the maximized window we left. Under it goes the frame it returns to when
        // unmaximized; the window manager takes that as the window maximizes, so it must have
        // arrived there first.
        maximizedFrame_.reset();
        afterUnmaximize_.reset();
        maximizeAsked_ = true;
        if (normalUnderMaximized_ && !sameFrame(*normalUnderMaximized_, visibleFrame())) {
            placeNormal(*normalUnderMaximized_);
            maximizeWhenSettled_ = true;
        } else {
            gtk_window_maximize(mainWindow());
        }
        return;
    }
    if (maximized_) {
        // A maximized window ignores moves and resizes: place it once it is no longer one.
        maximizedFrame_ = visibleFrame();
        normalUnderMaximized_ = normalFrame_;
        afterUnmaximize_ = f;
        gtk_window_unmaximize(mainWindow());
        return;
    }
    placeNormal(f);
}

// The first settled frame after our own placement is the window manager's answer to it; only
// that one is corrected, never a later move of the user's.
void GtkWindowImpl::correctPlacement() {
    const auto wanted = std::exchange(target_, std::nullopt);
    if (!wanted || maximized_ || iconified_ || !gtk_widget_get_mapped(window_)) return;
    const platform::Rect now = visibleFrame();
    if (sameFrame(now, *wanted)) return;
    // Whatever the window manager added (borders, constraints), moved by the difference.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(mainWindow(), &x, &y);
    gtk_window_get_size(mainWindow(), &width, &height);
    gtk_window_resize(mainWindow(), std::max(1, px(width + wanted->width - now.width)),
                      std::max(1, px(height + wanted->height - now.height)));
    gtk_window_move(mainWindow(), px(x + wanted->x - now.x), px(y + wanted->y - now.y));
    configureNotice_.requested(window_);
}

void GtkWindowImpl::setFrame(platform::Rect f, bool, bool) {
    if (usesLayerPanel()) {
        requested_ = f;
        scheduleApply();
        return;
    }
    applyFrame(f);
}

// On a layer-shell desktop the panel's surface keeps itself above (see setRole); elsewhere the
// window manager keeps a floating window above the others.
void GtkWindowImpl::setLevel(platform::WindowLevel level) {
    if (usesLayerPanel()) return;
    gtk_window_set_keep_above(mainWindow(), level == platform::WindowLevel::floating);
}

// The core says when the window becomes the narrow panel, before the panel's frame: the full
// window it expands to, as it is now, is the one to remember and to save.
void GtkWindowImpl::setRole(platform::WindowRole role) {
    if (role == platform::WindowRole::full) {
        beforePanel_.reset();
    } else if (role_ == platform::WindowRole::full) {
        beforePanel_ = fullWindowOf(state());
    }
    role_ = role;
    if (usesLayerPanel()) scheduleApply();
}

bool GtkWindowImpl::usesLayerPanel() const {
    return LayerPanel::supported();
}

void GtkWindowImpl::scheduleApply() {
    if (applySoon_) return;
    applySoon_ = SourceId(g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) -> gboolean {
            auto* window = static_cast<GtkWindowImpl*>(self);
            window->applySoon_.forget();
            window->applyPending();
            return G_SOURCE_REMOVE;
        },
        this, nullptr));
}

// On a layer-shell desktop the panel is a layer surface of its own, the full window the main one.
void GtkWindowImpl::applyPending() {
    if (!usesLayerPanel()) return;
    applySoon_.reset();
    const auto requested = std::exchange(requested_, std::nullopt);
    if (role_ == platform::WindowRole::panel) {
        enterPanel(requested.value_or(frame()));
        return;
    }
    leavePanel();
    if (requested) applyFrame(*requested);
}

void GtkWindowImpl::moveHeaderChildren(GtkHeaderBar* to) {
    if (menuButton_ != nullptr) {
        reparent(menuButton_, [&](GtkWidget* w) { gtk_header_bar_pack_start(to, w); });
    }
    for (const auto& [widget, atEnd] : accessories_) {
        reparent(widget, [&, atEnd = atEnd](GtkWidget* w) {
            if (atEnd) {
                gtk_header_bar_pack_end(to, w);
            } else {
                gtk_header_bar_pack_start(to, w);
            }
        });
    }
}

void GtkWindowImpl::enterPanel(platform::Rect f) {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(native()))) {
        monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
    }
    if (monitor == nullptr) monitor = primaryMonitor();
    if (monitor == nullptr) return;
    if (!panel_) {
        panel_ = std::make_unique<LayerPanel>(app_.native(), title_.c_str(), [this] { close(); });
        for (const auto& action : actions_) {
            g_action_map_add_action(G_ACTION_MAP(panel_->native()), action.get());
        }
    }
    panelFrame_ = f;
    panel_->place(layerPlacementFor(f, screenOf(monitor).visibleFrame));
    if (inPanel_) return;
    // The main window keeps its size and state while it is away; it comes back as it was.
    saveFrame();
    inPanel_ = true;
    moveHeaderChildren(panel_->header());
    if (content_ != nullptr) {
        reparent(content_->container(),
                 [&](GtkWidget* w) { gtk_box_pack_start(panel_->body(), w, TRUE, TRUE, 0); });
    }
    if (shown_) gtk_widget_hide(window_);
    panel_->present({});
}

void GtkWindowImpl::leavePanel() {
    if (!inPanel_) return;
    inPanel_ = false;
    const bool wasVisible = panel_->visible();
    panel_->hide();
    if (window_ == nullptr) return;  // GTK took the main window down already (shutdown)
    moveHeaderChildren(GTK_HEADER_BAR(header_));
    if (content_ != nullptr) {
        reparent(content_->container(),
                 [&](GtkWidget* w) { gtk_container_add(GTK_CONTAINER(holder_), w); });
    }
    if (wasVisible) gtk_widget_show(window_);
}

std::optional<platform::Screen> GtkWindowImpl::screen() const {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || gdk_display_get_n_monitors(display) == 0) return std::nullopt;
    // Where positions are known, the monitor holding most of what the user sees (GDK's own choice
    // counts the invisible shadows too); elsewhere the one the compositor reports.
    if (shown_ && !inPanel_ && positionsKnown()) {
        const ScreenLayout l = layout();
        if (const auto most = monitorHoldingMost(frame(), l.monitors)) return l.monitors[*most];
    }
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(native()))) {
        monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
    } else if (shown_ && positionsKnown()) {
        const platform::Rect f = frame();
        monitor = gdk_display_get_monitor_at_point(display, px(f.x + f.width / 2),
                                                   px(f.y + f.height / 2));
    } else {
        monitor = primaryMonitor();  // not placed yet: it will open on the main screen
    }
    if (monitor == nullptr) return std::nullopt;
    return screenOf(monitor);
}

}  // namespace quovan::gtk
