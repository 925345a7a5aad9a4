#include "platform/gtk/window/gtk_window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "base/start_timeline.h"
#include "platform/gtk/app/gtk_app.h"
#include "platform/gtk/page/gtk_web_view.h"
#include "platform/gtk/rules/frame_store.h"
#include "platform/gtk/rules/shortcuts.h"
#include "platform/gtk/rules/window_geometry.h"
#include "platform/gtk/window/layer_panel.h"
#include "platform/gtk/window/page_holder.h"
#include "platform/gtk/window/present.h"
#include "platform/gtk/window/titlebar.h"
#include "platform/gtk/window/window_support.h"

namespace quovan::gtk {

using namespace window_support;

platform::Screen screenOf(GdkMonitor* monitor) {
    GdkRectangle geometry, workarea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    return {
        {double(geometry.x), double(geometry.y), double(geometry.width), double(geometry.height)},
        {double(workarea.x), double(workarea.y), double(workarea.width), double(workarea.height)}};
}

GtkWindowImpl::GtkWindowImpl(GtkApp& app, platform::Rect contentRect,
                             platform::WindowStyleMask style, std::string stateFile,
                             double panelWidth)
    : app_(app),
      stateFile_(std::move(stateFile)),
      page_{contentRect.width, contentRect.height},
      panelWidth_(panelWidth) {
    window_ = gtk_application_window_new(app.native());
    // GTK may destroy the window on its own at shutdown; then there is nothing left to destroy.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
    // The content size, below the header bar.
    gtk_window_set_default_size(mainWindow(), std::max(1, px(contentRect.width)),
                                std::max(1, px(contentRect.height)));
    gtk_window_set_resizable(mainWindow(), style.has(platform::WindowStyle::resizable));
    gtk_window_set_deletable(mainWindow(), style.has(platform::WindowStyle::closable));
    gtk_window_set_icon_name(mainWindow(), kProgramName);

    header_ = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_), TRUE);
    gtk_window_set_titlebar(mainWindow(), header_);
    gtk_widget_show(header_);
    holder_ = pageHolderNew();
    gtk_container_add(GTK_CONTAINER(window_), holder_);
    gtk_widget_show(holder_);

    deleted_ = SignalConnection(window_, "delete-event", G_CALLBACK(onDelete), this);
    configured_ = SignalConnection(window_, "configure-event", G_CALLBACK(onConfigure), this);
    stateChanged_ =
        SignalConnection(window_, "window-state-event", G_CALLBACK(onWindowState), this);
    // A press anywhere on the window (its header bar, its edges) starts what the user does with
    // it; a placement of ours is not corrected after that.
    pressed_ = SignalConnection(window_, "button-press-event",
                                G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                    static_cast<GtkWindowImpl*>(self)->target_.reset();
                                    return FALSE;
                                }),
                                this);
    keys_.emplace(mainWindow());
    app_.attachWindow(this);
}

GtkWindowImpl::~GtkWindowImpl() {
    saveFrame();
    leavePanel();
    panel_.reset();
    app_.detachWindow(this);
    if (content_ != nullptr) content_->setWindow(nullptr);
    deleted_.disconnect();
    configured_.disconnect();
    stateChanged_.disconnect();
    pressed_.disconnect();
    openMenu_.disconnect();
    keys_.reset();
    if (window_ != nullptr) {
        g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        gtk_widget_destroy(window_);
    }
}

GtkWindow* GtkWindowImpl::native() const {
    return inPanel_ ? panel_->native() : mainWindow();
}

void GtkWindowImpl::setTitle(const std::string& title) {
    title_ = title;
    gtk_window_set_title(mainWindow(), title.c_str());
    gtk_header_bar_set_title(GTK_HEADER_BAR(header_), title.c_str());
}

// The header bar always has the desktop's standard look.
void GtkWindowImpl::setTitlebarAppearsTransparent(bool) {}

void GtkWindowImpl::setContentView(platform::WebView& view) {
    auto& web = dynamic_cast<GtkWebViewImpl&>(view);
    if (content_ == &web) return;
    if (content_ != nullptr) {
        gtk_container_remove(GTK_CONTAINER(holder_), content_->container());
        content_->setWindow(nullptr);
    }
    content_ = &web;
    gtk_container_add(GTK_CONTAINER(holder_), web.container());
    gtk_widget_show(web.container());
    web.setWindow(this);
}

// Closing always hides: the window, its page and its history come back on activation.
void GtkWindowImpl::setReleasedWhenClosed(bool) {}

// Before the window first shows: the first window, centred in the work area (window_placement).
void GtkWindowImpl::center() {
    openWith(firstOpening(page_, headerHeight(), layout()));
}

void GtkWindowImpl::setFrameAutosaveName(const std::string& name) {
    autosaveName_ = name;
    if (name.empty()) return;
    const auto saved = loadWindow(stateFile_, name);
    if (!saved) return;
    openWith(openingFor(saved, page_, headerHeight(), panelWidth_, layout()));
}

void GtkWindowImpl::openWith(const Opening& o) {
    const double header = headerHeight();
    const int width = std::max(1, px(o.frame.width));
    const int height = std::max(1, px(o.frame.height - header));
    gtk_window_set_default_size(mainWindow(), width, height);
    if (shown_) gtk_window_resize(mainWindow(), width, height);
    if (o.placed) gtk_window_move(mainWindow(), px(o.frame.x), px(o.frame.y));
    intendedFrame_ = o.frame;
    intendedExactly_ = o.exactly;
    if (o.maximized) {
        maximizeAsked_ = true;
        gtk_window_maximize(mainWindow());
    }
}

ScreenLayout GtkWindowImpl::layout() const {
    ScreenLayout l;
    l.positionsKnown = positionsKnown();
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* primary = primaryMonitor();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == primary) l.primary = l.monitors.size();
        l.monitors.push_back(screenOf(monitor));
    }
    return l;
}

WindowState GtkWindowImpl::state() const {
    WindowState s;
    s.mapped = gtk_widget_get_visible(window_);
    s.maximized = maximized_;
    s.iconified = iconified_;
    if (s.mapped && !maximized_ && !iconified_) s.visible = visibleFrame();
    s.lastNormal = normalFrame_;
    s.hiddenAt = hiddenFrame_;
    s.beforePanel = beforePanel_;
    return s;
}

// Workspaces and full screen are the window manager's own on Linux desktops.
void GtkWindowImpl::setCollectionBehavior(platform::CollectionBehaviors) {}

void GtkWindowImpl::addTitlebarAccessory(platform::TitlebarAccessory& accessory) {
    auto& box = dynamic_cast<GtkAccessoryImpl&>(accessory);
    accessories_.emplace_back(box.widget(), box.atEnd());
    if (box.atEnd()) {
        gtk_header_bar_pack_end(GTK_HEADER_BAR(header_), box.widget());
    } else {
        gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), box.widget());
    }
    gtk_widget_show_all(box.widget());
}

void GtkWindowImpl::setMenu(GMenuModel* menu) {
    if (menuButton_ == nullptr) {
        menuButton_ = gtk_menu_button_new();
        gtk_menu_button_set_use_popover(GTK_MENU_BUTTON(menuButton_), FALSE);
        gtk_button_set_image(
            GTK_BUTTON(menuButton_),
            gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_MENU));
        gtk_widget_set_tooltip_text(menuButton_, "Menu");
        // Tab reaches it; a click leaves the keys with the page.
        gtk_widget_set_focus_on_click(menuButton_, FALSE);
        gtk_header_bar_pack_start(inPanel_ ? panel_->header() : GTK_HEADER_BAR(header_),
                                  menuButton_);
        gtk_widget_show_all(menuButton_);
        addOpenMenuAction();
    }
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton_), menu);
}

// F10 opens the menu with its first item selected, so that the arrows and Enter go on from there
// and a screen reader reads the item. An action of the window like the menu's own, so it works in
// the layer panel too.
void GtkWindowImpl::addOpenMenuAction() {
    GObjectPtr<GSimpleAction> open(g_simple_action_new(kOpenMenuAction, nullptr));
    openMenu_ = SignalConnection(open.get(), "activate",
                                 G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                                     static_cast<GtkWindowImpl*>(self)->openMenu();
                                 }),
                                 this);
    addAction(G_ACTION(open.get()));
    const std::string detailed = std::string("win.") + kOpenMenuAction;
    const char* accels[] = {kOpenMenuAccelerator, nullptr};
    gtk_application_set_accels_for_action(app_.native(), detailed.c_str(), accels);
}

void GtkWindowImpl::openMenu() {
    if (menuButton_ == nullptr || !gtk_widget_is_drawable(menuButton_)) return;
    // The menu button pops its menu up on a click; one made by a key selects the first item.
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(menuButton_))) {
        gtk_button_clicked(GTK_BUTTON(menuButton_));
    }
}

void GtkWindowImpl::addAction(GAction* action) {
    actions_.push_back(GObjectPtr<GAction>::retain(action));
    g_action_map_add_action(G_ACTION_MAP(window_), action);
    if (panel_) g_action_map_add_action(G_ACTION_MAP(panel_->native()), action);
}

void GtkWindowImpl::removeAction(const char* name) {
    std::erase_if(actions_, [&](const GObjectPtr<GAction>& a) {
        return g_strcmp0(g_action_get_name(a.get()), name) == 0;
    });
    g_action_map_remove_action(G_ACTION_MAP(window_), name);
    if (panel_) g_action_map_remove_action(G_ACTION_MAP(panel_->native()), name);
}

void GtkWindowImpl::makeKeyAndOrderFront(const platform::Activation& activation) {
    applyPending();
    if (inPanel_) {
        panel_->present(activation);
        return;
    }
    if (!shown_) {
        shown_ = true;
        showFirstTime();
        timeline::mark("window shown");
    } else if (!gtk_widget_get_visible(window_) && hiddenFrame_) {
        mapAt(*std::exchange(hiddenFrame_, std::nullopt), true, false);
    }
    if (iconified_) gtk_window_deiconify(mainWindow());
    presentWindow(mainWindow(), activation);
}

void GtkWindowImpl::showFirstTime() {
    if (!intendedFrame_ || maximizeAsked_) {
        outOfSightStart_ = false;  // shown at its size at once
        gtk_widget_show_all(window_);
        return;
    }
    mapAt(*intendedFrame_, intendedExactly_, true);
}

// Some window managers maximize a large window on their own (GNOME: over 80% of the work area)
// whenever it maps, the first time or after it was hidden. The window maps at a smaller size and
// takes its frame right after, so it shows at the size the app chose (or the user left it).
void GtkWindowImpl::mapAt(platform::Rect f, bool exactly, bool firstTime) {
    const double header = headerHeight();
    // Out of sight since the start, the page has never drawn: the first one it draws is at the
    // frame's size, never at the smaller one the window passes through. It lays out again once
    // the window has settled, should the frame come out a little different.
    if (std::exchange(outOfSightStart_, false)) {
        const Chrome c = chrome_.value_or(Chrome{0, 0, 0, header});
        pageHolderHold(holder_, std::max(1, px(f.width - c.width)),
                       std::max(1, px(f.height - c.height)));
    }
    const int width = std::max(1, px(f.width * 0.7));
    const int height = std::max(1, px((f.height - header) * 0.7));
    gtk_window_set_default_size(mainWindow(), width, height);
    if (!firstTime) gtk_window_resize(mainWindow(), width, height);
    if (positionsKnown()) {
        gtk_window_move(mainWindow(), px(f.x + f.width * 0.15), px(f.y + f.height * 0.15));
    }
    if (firstTime) {
        gtk_widget_show_all(window_);
    } else {
        gtk_widget_show(window_);
    }
    placeNormal(f, exactly);
}

bool GtkWindowImpl::isVisible() const {
    if (inPanel_) return panel_->visible();
    return gtk_widget_get_visible(window_) && !iconified_;
}

bool GtkWindowImpl::isKeyWindow() const {
    return gtk_window_is_active(native());
}

bool GtkWindowImpl::positionsKnown() const {
    return GDK_IS_X11_DISPLAY(gtk_widget_get_display(window_));
}

double GtkWindowImpl::headerHeight() const {
    if (!gtk_widget_get_visible(header_)) return 0;
    if (gtk_widget_get_realized(header_)) return gtk_widget_get_allocated_height(header_);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(header_, &minimum, &natural);
    return natural;
}

void GtkWindowImpl::performWindowDrag(const platform::PressEvent& event) {
    if (inPanel_) return;  // an edge panel stays where the compositor put it
    target_.reset();       // the user moves it now
    gtk_window_begin_move_drag(mainWindow(), event.button, px(event.rootX), px(event.rootY),
                               event.time);
}

void GtkWindowImpl::performZoom() {
    if (inPanel_) return;
    if (maximized_) {
        gtk_window_unmaximize(mainWindow());
    } else {
        maximizeAsked_ = true;
        gtk_window_maximize(mainWindow());
    }
}

void GtkWindowImpl::performMiniaturize() {
    // What the core asked for just before (the full window again, on a layer-shell desktop) is
    // the window that goes to the taskbar: carried out now, not on the next idle.
    applyPending();
    // A layer surface cannot be iconified: it goes away until the app is activated again.
    if (inPanel_) {
        hide();
        return;
    }
    if (!shown_) outOfSightStart_ = true;
    gtk_window_iconify(mainWindow());
    // Out of sight, or not shown yet: it maps straight into the taskbar (iconified from the
    // start), where it was, and not in front.
    if (!shown_) {
        shown_ = true;
        showFirstTime();
    } else if (!gtk_widget_get_visible(window_)) {
        if (hiddenFrame_) {
            mapAt(*std::exchange(hiddenFrame_, std::nullopt), true, false);
        } else {
            gtk_widget_show(window_);
        }
    }
    // A Wayland window cannot map minimized: GTK drops the wish while the surface is not there
    // yet. Asked again once it is, the compositor minimizes it (where it has such a state).
    if (!positionsKnown() && gtk_widget_get_mapped(window_)) gtk_window_iconify(mainWindow());
}

bool GtkWindowImpl::respondsToZoomFill() const {
    return false;
}

void GtkWindowImpl::performZoomFill() {
    performZoom();
}

void GtkWindowImpl::hide() {
    if (!shown_) outOfSightStart_ = true;
    saveFrame();
    if (inPanel_) {
        panel_->hide();
        return;
    }
    // A maximized window comes back maximized on its own; positions are known only on X11.
    if (positionsKnown() && gtk_widget_get_mapped(window_) && !maximized_ && !iconified_) {
        hiddenFrame_ = visibleFrame();
    }
    gtk_widget_hide(window_);
}

void GtkWindowImpl::close() {
    if (platform::ApplicationDelegate* delegate = app_.delegate()) {
        delegate->windowShouldClose();
    } else {
        hide();
    }
}

gboolean GtkWindowImpl::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkWindowImpl*>(self)->close();
    return TRUE;
}

gboolean GtkWindowImpl::onConfigure(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // A move sends many of these: look at the frame once things settle. GTK lays the window out
    // after this handler, so the check waits for that too.
    window->saveSoon_ = SourceId(g_timeout_add(
        300,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<GtkWindowImpl*>(data);
            w->saveSoon_.forget();
            // Left the maximized state for a frame: place it now that GTK has laid the window out
            // at its normal size (the allocations of the state change itself are still stale).
            if (!w->maximized_ && w->afterUnmaximize_) {
                w->placeNormal(*std::exchange(w->afterUnmaximize_, std::nullopt));
                return G_SOURCE_REMOVE;
            }
            w->measureChrome();
            // On screen at rest: the page takes the window's own size again.
            if (!w->iconified_ && gtk_widget_get_mapped(w->window_)) pageHolderRelease(w->holder_);
            if (std::exchange(w->maximizeWhenSettled_, false)) {
                w->target_.reset();
                gtk_window_maximize(w->mainWindow());
                return G_SOURCE_REMOVE;
            }
            w->correctPlacement();
            w->saveFrame();
            return G_SOURCE_REMOVE;
        },
        window));
    return FALSE;
}

gboolean GtkWindowImpl::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

// The full window, whatever state it is in (the panel, maximized, hidden, iconified).
void GtkWindowImpl::saveFrame() {
    saveSoon_.reset();
    if (window_ == nullptr || autosaveName_.empty() || !shown_) return;
    const FullWindow full = fullWindowOf(state());
    const auto before = full.frame ? std::nullopt : loadWindow(stateFile_, autosaveName_);
    if (const auto saved = windowToSave(full, positionsKnown(), before)) {
        storeWindow(stateFile_, autosaveName_, *saved);
    }
}

}  // namespace quovan::gtk
