#include "platform/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>

#include "platform/gtk/frame_store.h"
#include "platform/gtk/gtk_application.h"
#include "platform/gtk/gtk_titlebar.h"
#include "platform/gtk/gtk_web_view.h"

namespace quovan::gtk {

namespace {

int px(double v) {
    return static_cast<int>(std::lround(v));
}

bool intersectsAMonitor(platform::Rect frame) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return false;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        if (frame.x < area.x + area.width && frame.x + frame.width > area.x &&
            frame.y < area.y + area.height && frame.y + frame.height > area.y) {
            return true;
        }
    }
    return false;
}

GdkMonitor* primaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return nullptr;
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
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
                             std::string stateFile)
    : app_(app), stateFile_(std::move(stateFile)) {
    window_ = gtk_application_window_new(app.native());
    // GTK may destroy the window on its own at shutdown; then there is nothing left to destroy.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
    // The content size, below the header bar.
    gtk_window_set_default_size(native(), std::max(1, px(contentRect.width)),
                                std::max(1, px(contentRect.height)));
    gtk_window_set_resizable(native(), (styleMask & platform::kWindowResizable) != 0);
    gtk_window_set_deletable(native(), (styleMask & platform::kWindowClosable) != 0);
    gtk_window_set_icon_name(native(), kProgramName);

    header_ = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_), TRUE);
    gtk_window_set_titlebar(native(), header_);
    gtk_widget_show(header_);

    deleted_ = SignalConnection(window_, "delete-event", G_CALLBACK(onDelete), this);
    configured_ = SignalConnection(window_, "configure-event", G_CALLBACK(onConfigure), this);
    stateChanged_ =
        SignalConnection(window_, "window-state-event", G_CALLBACK(onWindowState), this);
    app_.attachWindow(this);
}

GtkWindowImpl::~GtkWindowImpl() {
    saveFrame();
    app_.detachWindow(this);
    if (content_ != nullptr) content_->setWindow(nullptr);
    deleted_.disconnect();
    configured_.disconnect();
    stateChanged_.disconnect();
    if (window_ != nullptr) {
        g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        gtk_widget_destroy(window_);
    }
}

void GtkWindowImpl::setTitle(const std::string& title) {
    gtk_window_set_title(native(), title.c_str());
    gtk_header_bar_set_title(GTK_HEADER_BAR(header_), title.c_str());
}

// The header bar always has the desktop's standard look.
void GtkWindowImpl::setTitlebarAppearsTransparent(bool) {}

void GtkWindowImpl::setContentView(platform::WebView& view) {
    auto& web = dynamic_cast<GtkWebViewImpl&>(view);
    if (content_ == &web) return;
    if (content_ != nullptr) {
        gtk_container_remove(GTK_CONTAINER(window_), content_->widget());
        content_->setWindow(nullptr);
    }
    content_ = &web;
    gtk_container_add(GTK_CONTAINER(window_), web.widget());
    gtk_widget_show(web.widget());
    web.setWindow(this);
}

// Closing always hides: the window, its page and its history come back on activation.
void GtkWindowImpl::setReleasedWhenClosed(bool) {}

void GtkWindowImpl::center() {
    const auto where = screen();
    if (!where) return;
    const platform::Rect area = where->visibleFrame;
    const platform::Rect f = frame();
    gtk_window_move(native(), px(area.x + (area.width - f.width) / 2),
                    px(area.y + (area.height - f.height) / 2));
}

void GtkWindowImpl::setFrameAutosaveName(const std::string& name) {
    autosaveName_ = name;
    if (name.empty()) return;
    // A frame on a monitor that is gone would hide the window: keep the current one then.
    if (auto saved = loadFrame(stateFile_, name); saved && intersectsAMonitor(saved->frame)) {
        place(saved->placement);
    }
}

void GtkWindowImpl::setCollectionBehavior(unsigned) {}

void GtkWindowImpl::addTitlebarAccessory(platform::TitlebarAccessory& accessory) {
    auto& box = dynamic_cast<GtkAccessoryImpl&>(accessory);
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
        gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), menuButton_);
        gtk_widget_show_all(menuButton_);
    }
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton_), menu);
}

void GtkWindowImpl::makeKeyAndOrderFront() {
    if (!shown_) {
        shown_ = true;
        gtk_widget_show_all(window_);
    }
    if (iconified_) gtk_window_deiconify(native());
    guint32 time = gtk_get_current_event_time();
    gtk_window_present_with_time(native(), time != 0 ? time : GDK_CURRENT_TIME);
}

bool GtkWindowImpl::isVisible() const {
    return gtk_widget_get_visible(window_) && !iconified_;
}

bool GtkWindowImpl::isKeyWindow() const {
    return gtk_window_is_active(native());
}

double GtkWindowImpl::headerHeight() const {
    if (!gtk_widget_get_visible(header_)) return 0;
    if (gtk_widget_get_realized(header_)) return gtk_widget_get_allocated_height(header_);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(header_, &minimum, &natural);
    return natural;
}

platform::Rect GtkWindowImpl::placement() const {
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(native(), &x, &y);
    gtk_window_get_size(native(), &width, &height);
    return {double(x), double(y), double(width), double(height)};
}

// What the window has around its content: the header bar and, with client-side decorations,
// the resize border. Measured on the mapped window; before that, only the header bar is known.
GtkWindowImpl::Decorations GtkWindowImpl::decorations() const {
    GdkWindow* gdkWindow = window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
    if (gdkWindow == nullptr || !gtk_widget_get_mapped(window_)) {
        return {0, 0, 0, headerHeight()};
    }
    GdkRectangle outer;
    gdk_window_get_frame_extents(gdkWindow, &outer);
    const platform::Rect inner = placement();
    return {inner.x - outer.x, inner.y - outer.y, outer.width - inner.width,
            outer.height - inner.height};
}

// The frame is the whole window on screen; GTK places windows by their content.
platform::Rect GtkWindowImpl::frame() const {
    const platform::Rect inner = placement();
    const Decorations d = decorations();
    return {inner.x - d.left, inner.y - d.top, inner.width + d.horizontal,
            inner.height + d.vertical};
}

void GtkWindowImpl::place(platform::Rect inner) {
    // A maximized window ignores moves and resizes: leave that state first.
    if (maximized_) gtk_window_unmaximize(native());
    gtk_window_move(native(), px(inner.x), px(inner.y));
    gtk_window_resize(native(), std::max(1, px(inner.width)), std::max(1, px(inner.height)));
}

void GtkWindowImpl::setFrame(platform::Rect f, bool, bool) {
    const Decorations d = decorations();
    place({f.x + d.left, f.y + d.top, f.width - d.horizontal, f.height - d.vertical});
}

void GtkWindowImpl::setLevel(platform::WindowLevel level) {
    gtk_window_set_keep_above(native(), level == platform::WindowLevel::floating);
}

std::optional<platform::Screen> GtkWindowImpl::screen() const {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || gdk_display_get_n_monitors(display) == 0) return std::nullopt;
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(window_)) {
        monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
    } else if (shown_) {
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
    gtk_window_begin_move_drag(native(), event.button, px(event.rootX), px(event.rootY),
                               event.time);
}

void GtkWindowImpl::performZoom() {
    if (maximized_) {
        gtk_window_unmaximize(native());
    } else {
        gtk_window_maximize(native());
    }
}

void GtkWindowImpl::performMiniaturize() {
    gtk_window_iconify(native());
}

bool GtkWindowImpl::respondsToZoomFill() const {
    return false;
}

void GtkWindowImpl::performZoomFill() {
    performZoom();
}

void GtkWindowImpl::hide() {
    saveFrame();
    gtk_widget_hide(window_);
}

void GtkWindowImpl::close() {
    gtk_window_close(native());  // goes through delete-event, which hides
}

gboolean GtkWindowImpl::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkWindowImpl*>(self)->hide();
    return TRUE;
}

gboolean GtkWindowImpl::onConfigure(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // A move sends many of these: write the frame once things settle.
    if (!window->autosaveName_.empty()) {
        window->saveSoon_ = SourceId(g_timeout_add(
            300,
            [](gpointer data) -> gboolean {
                auto* w = static_cast<GtkWindowImpl*>(data);
                w->saveSoon_.forget();
                w->saveFrame();
                return G_SOURCE_REMOVE;
            },
            window));
    }
    return FALSE;
}

gboolean GtkWindowImpl::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

void GtkWindowImpl::saveFrame() {
    saveSoon_.reset();
    if (window_ == nullptr) return;
    // Only a frame the user sees is worth restoring; a maximized one is not a frame to return to.
    if (autosaveName_.empty() || !shown_ || !gtk_widget_get_visible(window_) || maximized_) return;
    storeFrame(stateFile_, autosaveName_, {frame(), placement()});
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
