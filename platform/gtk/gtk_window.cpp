#include "platform/gtk/gtk_window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "base/start_timeline.h"
#include "platform/gtk/frame_store.h"
#include "platform/gtk/gtk_application.h"
#include "platform/gtk/gtk_layer_panel.h"
#include "platform/gtk/gtk_page_holder.h"
#include "platform/gtk/gtk_titlebar.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/window_geometry.h"

namespace quovan::gtk {

namespace {

int px(double v) {
    return static_cast<int>(std::lround(v));
}

// Frames that differ by less than a pixel on each side are the same frame.
bool sameFrame(platform::Rect a, platform::Rect b) {
    return std::abs(a.x - b.x) < 1.5 && std::abs(a.y - b.y) < 1.5 &&
           std::abs(a.width - b.width) < 1.5 && std::abs(a.height - b.height) < 1.5;
}

GdkMonitor* primaryMonitor() {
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
std::optional<platform::Rect> boxIn(GtkWidget* widget, GtkWidget* toplevel) {
    if (widget == nullptr || !gtk_widget_get_visible(widget) || !gtk_widget_get_realized(widget)) {
        return std::nullopt;
    }
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) return std::nullopt;
    return platform::Rect{double(x), double(y), double(gtk_widget_get_allocated_width(widget)),
                          double(gtk_widget_get_allocated_height(widget))};
}

}  // namespace

platform::Screen screenOf(GdkMonitor* monitor) {
    GdkRectangle geometry, workarea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    return {
        {double(geometry.x), double(geometry.y), double(geometry.width), double(geometry.height)},
        {double(workarea.x), double(workarea.y), double(workarea.width), double(workarea.height)}};
}

GtkWindowImpl::GtkWindowImpl(GtkApp& app, platform::Rect contentRect, unsigned styleMask,
                             std::string stateFile, double panelWidth)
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
    gtk_window_set_resizable(mainWindow(), (styleMask & platform::kWindowResizable) != 0);
    gtk_window_set_deletable(mainWindow(), (styleMask & platform::kWindowClosable) != 0);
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

void GtkWindowImpl::setCollectionBehavior(unsigned) {}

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
        gtk_widget_set_can_focus(menuButton_, FALSE);
        gtk_header_bar_pack_start(inPanel_ ? panel_->header() : GTK_HEADER_BAR(header_),
                                  menuButton_);
        gtk_widget_show_all(menuButton_);
    }
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton_), menu);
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

void GtkWindowImpl::makeKeyAndOrderFront() {
    applyPending();
    if (inPanel_) {
        panel_->present();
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
    guint32 time = gtk_get_current_event_time();
    // Outside an input event (a second launch, the status item over D-Bus) an X window manager
    // raises a window only for a recent timestamp: the server's own time is the most recent.
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    if (time == 0 && gdkWindow != nullptr && GDK_IS_X11_WINDOW(gdkWindow)) {
        time = gdk_x11_get_server_time(gdkWindow);
    }
    gtk_window_present_with_time(mainWindow(), time != 0 ? time : GDK_CURRENT_TIME);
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
    // What the window is now: the full window a collapse that follows at once leaves.
    if (level_ == platform::WindowLevel::normal) beforeFrame_ = fullWindowOf(state());
    if (usesLayerPanel()) {
        requested_ = f;
        scheduleApply();
        return;
    }
    applyFrame(f);
}

void GtkWindowImpl::setLevel(platform::WindowLevel level) {
    // The floating level is the narrow panel: the window it expands to is the one to remember.
    if (level == platform::WindowLevel::normal) {
        beforePanel_.reset();
    } else if (level_ == platform::WindowLevel::normal) {
        beforePanel_ = beforeFrame_.value_or(fullWindowOf(state()));
    }
    level_ = level;
    if (usesLayerPanel()) {
        scheduleApply();
        return;
    }
    gtk_window_set_keep_above(mainWindow(), level == platform::WindowLevel::floating);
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

// A floating window on a layer-shell desktop is the edge panel; a normal one the main window.
void GtkWindowImpl::applyPending() {
    if (!usesLayerPanel()) return;
    applySoon_.reset();
    const auto requested = std::exchange(requested_, std::nullopt);
    if (level_ == platform::WindowLevel::floating) {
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
    panel_->present();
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

void GtkWindowImpl::beginOpenPanel(const platform::OpenPanelOptions& options,
                                   std::function<void(int, std::vector<std::string>)> done) {
    const bool folders = options.canChooseDirectories;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, native(),
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.allowsMultipleSelection);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    auto* pending = new std::function<void(int, std::vector<std::string>)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* callback = static_cast<std::function<void(int, std::vector<std::string>)>*>(data);
            std::vector<std::string> urls;
            if (response == GTK_RESPONSE_ACCEPT) {
                GSList* list = gtk_file_chooser_get_uris(GTK_FILE_CHOOSER(d));
                for (GSList* i = list; i != nullptr; i = i->next) {
                    urls.emplace_back(static_cast<char*>(i->data));
                }
                g_slist_free_full(list, g_free);
            }
            const auto run = std::move(*callback);
            gtk_widget_destroy(GTK_WIDGET(d));  // frees the callback holder
            if (run) run(response == GTK_RESPONSE_ACCEPT ? platform::kModalResponseOK : 0, urls);
        }),
        pending,
        [](gpointer data, GClosure*) {
            delete static_cast<std::function<void(int, std::vector<std::string>)>*>(data);
        },
        GConnectFlags(0));
    gtk_widget_show(dialog);
}

void GtkWindowImpl::beginAlert(const platform::AlertSpec& alert, std::function<void(int)> done) {
    GtkWidget* dialog = gtk_message_dialog_new(native(), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
    std::vector<std::string> buttons = alert.buttons;
    if (buttons.empty()) buttons.emplace_back("OK");
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), int(i));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    struct Pending {
        std::function<void(int)> done;
        int count;
    };
    auto* pending = new Pending{std::move(done), int(buttons.size())};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            // Escape or the window's close button: the last button, the one that cancels.
            const int index = response >= 0 && response < p->count ? response : p->count - 1;
            const auto run = std::move(p->done);
            gtk_widget_destroy(GTK_WIDGET(d));
            if (run) run(platform::kAlertFirstButtonReturn + index);
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
        GConnectFlags(0));
    gtk_widget_show(dialog);
}

}  // namespace quovan::gtk
