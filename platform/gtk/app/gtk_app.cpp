#include "platform/gtk/app/gtk_app.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "base/start_timeline.h"
#include "platform/gtk/page/gtk_web_view.h"
#include "platform/gtk/rules/launcher_badge.h"
#include "platform/gtk/rules/shortcuts.h"
#include "platform/gtk/window/gtk_window.h"

namespace quovan::gtk {

// A GtkApplication that hands the launcher's token of each later activation (a second start) to
// the core instead of to the display: GTK would put it on the display for the next window that
// asks for the focus, whatever that is; the core decides which window it is for. The first
// activation is this process's own start, whose token GDK spends on the first window itself.
struct ActivationHooks {
    struct Instance {
        GtkApplication parent;
    };
    struct Class {
        GtkApplicationClass parent;
    };
    static GtkApp* owner(GApplication* app) {
        return static_cast<GtkApp*>(g_object_get_data(G_OBJECT(app), "quovan-gtk-app"));
    }
    static inline GApplicationClass* parent = nullptr;  // GtkApplication's, set as ours is made
    static void beforeEmit(GApplication* app, GVariant* platformData);
    static void afterEmit(GApplication* app, GVariant* platformData);
    static GType type();
};

GType ActivationHooks::type() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_APPLICATION, "QuovanApplication", sizeof(Class),
        [](gpointer klass, gpointer) {
            parent = G_APPLICATION_CLASS(g_type_class_peek_parent(klass));
            G_APPLICATION_CLASS(klass)->before_emit = beforeEmit;
            G_APPLICATION_CLASS(klass)->after_emit = afterEmit;
        },
        sizeof(Instance), nullptr, GTypeFlags(0));
    return type;
}

void ActivationHooks::beforeEmit(GApplication* app, GVariant* platformData) {
    GtkApp* self = owner(app);
    if (self == nullptr || !self->launched_ || platformData == nullptr) {
        parent->before_emit(app, platformData);
        return;
    }
    // GLib 2.76 and later send the Wayland token under a name of its own, besides the startup id
    // (one value, where our launch step copied it); the display's own kind wins.
    GdkDisplay* display = gdk_display_get_default();
    const bool wayland = display != nullptr && !GDK_IS_X11_DISPLAY(display);
    std::optional<std::string> token, startupId;
    GVariantBuilder rest;
    g_variant_builder_init(&rest, G_VARIANT_TYPE_VARDICT);
    GVariantIter entries;
    g_variant_iter_init(&entries, platformData);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&entries, "{&sv}", &key, &value)) {
        const bool isToken = g_strcmp0(key, "activation-token") == 0;
        const bool isStartupId = g_strcmp0(key, "desktop-startup-id") == 0;
        if (isToken || isStartupId) {
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
                (isToken ? token : startupId) = g_variant_get_string(value, nullptr);
            }
        } else {
            g_variant_builder_add(&rest, "{sv}", key, value);
        }
        g_variant_unref(value);
    }
    self->pendingToken_ = wayland ? (token ? token : startupId) : (startupId ? startupId : token);
    if (self->pendingToken_ && self->pendingToken_->empty()) self->pendingToken_.reset();
    GVariant* stripped = g_variant_ref_sink(g_variant_builder_end(&rest));
    parent->before_emit(app, stripped);
    g_variant_unref(stripped);
}

void ActivationHooks::afterEmit(GApplication* app, GVariant* platformData) {
    // A token that no activation took (an action's call over D-Bus) is not kept for a later one.
    if (GtkApp* self = owner(app)) self->pendingToken_.reset();
    parent->after_emit(app, platformData);
}

GtkApp::GtkApp()
    : app_(GTK_APPLICATION(g_object_new(ActivationHooks::type(), "application-id", kApplicationId,
                                        "flags", G_APPLICATION_DEFAULT_FLAGS, nullptr))),
      activate_(app_.get(), "activate", G_CALLBACK(onActivate), this) {
    g_object_set_data(G_OBJECT(app_.get()), "quovan-gtk-app", this);
}

GtkApp::~GtkApp() {
    activate_.disconnect();
    g_object_set_data(G_OBJECT(app_.get()), "quovan-gtk-app", nullptr);
}

void GtkApp::setDelegate(platform::ApplicationDelegate* delegate) {
    delegate_ = delegate;
}

// A window and a desktop file are all a regular application needs here.
void GtkApp::setActivationPolicyRegular() {}

int GtkApp::run() {
    // The session ending, a plain kill, Ctrl+C or the closing of the terminal it was started from
    // quit the way "Quit" does, so that the frame and the web data are written out.
    const GSourceFunc quitOnSignal = [](gpointer self) -> gboolean {
        static_cast<GtkApp*>(self)->quit();
        return G_SOURCE_CONTINUE;
    };
    const guint sources[] = {
        g_unix_signal_add(SIGTERM, quitOnSignal, this),
        g_unix_signal_add(SIGINT, quitOnSignal, this),
        g_unix_signal_add(SIGHUP, quitOnSignal, this),
    };
    // The command words are not GApplication's business: hand it the program name only.
    char program[] = "quovan-hub";
    char* argv[] = {program, nullptr};
    // A login entry's start while the app already runs (started by hand first) must not bring
    // its window forward, as a second launch would: it ends at once.
    if (startedAtLogin_) {
        GErrorPtr error;
        if (g_application_register(G_APPLICATION(app_.get()), nullptr, error.out()) &&
            g_application_get_is_remote(G_APPLICATION(app_.get()))) {
            for (guint id : sources) g_source_remove(id);
            return 0;
        }
    }
    const int status = g_application_run(G_APPLICATION(app_.get()), 1, argv);
    for (guint id : sources) g_source_remove(id);
    return status;
}

void GtkApp::onActivate(GApplication*, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    if (app->delegate_ == nullptr) return;
    if (!app->launched_) {
        app->launched_ = true;
        // Hidden windows must not end the application: it lives until "Quit".
        g_application_hold(G_APPLICATION(app->app_.get()));
        timeline::mark("registered on the bus");
        app->delegate_->applicationDidFinishLaunching();
        timeline::mark("launch steps done");
        return;
    }
    // Activated again: a second launch, or the desktop's launcher, with its token if it gave one.
    const platform::Activation activation{std::exchange(app->pendingToken_, std::nullopt)};
    app->delegate_->applicationShouldHandleReopen(
        app->window_ != nullptr && app->window_->isVisible(), activation);
}

void GtkApp::activateIgnoringOtherApps(bool) {
    if (window_ != nullptr && window_->isVisible()) window_->makeKeyAndOrderFront({});
}

bool GtkApp::isActive() const {
    return window_ != nullptr && gtk_window_is_active(window_->native());
}

void GtkApp::attachWindow(GtkWindowImpl* window) {
    window_ = window;
    installMenu();
}

// The menu's actions live on the main window, so that its shortcuts act there and nowhere else:
// in a dialog, Ctrl+V pastes into the dialog, not into the page.
void GtkApp::installMenu() {
    if (window_ == nullptr || !menuModel_) return;
    for (const auto& action : menuActions_) window_->addAction(G_ACTION(action.get()));
    window_->setMenu(G_MENU_MODEL(menuModel_.get()));
}

void GtkApp::detachWindow(GtkWindowImpl* window) {
    if (window_ == window) window_ = nullptr;
}

void GtkApp::quit() {
    if (window_ != nullptr) window_->saveFrame();
    g_application_quit(G_APPLICATION(app_.get()));
}

void GtkApp::setMainMenu(const platform::Menu& menu) {
    // Forget an earlier menu's actions.
    for (const auto& action : menuActions_) {
        if (window_ != nullptr) window_->removeAction(g_action_get_name(G_ACTION(action.get())));
    }
    menuActions_.clear();
    menuEntries_.clear();
    menuModel_ = GObjectPtr<GMenu>(g_menu_new());
    addMenuItems(menu, menuModel_.get());
    installMenu();
}

// Separators start a new section. An untitled submenu (the application menu) becomes a section
// of its own at the same level: a menu button has no place for an untitled entry.
void GtkApp::addMenuItems(const platform::Menu& menu, GMenu* into) {
    GObjectPtr<GMenu> section(g_menu_new());
    auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
            g_menu_append_section(into, nullptr, G_MENU_MODEL(section.get()));
        }
        section = GObjectPtr<GMenu>(g_menu_new());
    };
    for (const auto& item : menu.items) {
        if (item.separator) {
            flush();
            continue;
        }
        if (item.submenu) {
            GObjectPtr<GMenu> sub(g_menu_new());
            addMenuItems(*item.submenu, sub.get());
            const std::string& label = !item.title.empty() ? item.title : item.submenu->title;
            if (label.empty()) {
                flush();
                g_menu_append_section(into, nullptr, G_MENU_MODEL(sub.get()));
            } else {
                g_menu_append_submenu(section.get(), label.c_str(), G_MENU_MODEL(sub.get()));
            }
            continue;
        }
        const std::string name = actionNameFor(item.action);
        menuEntries_.push_back(std::make_unique<MenuEntry>(MenuEntry{this, item}));
        // An item with a check mark is a stateful action: GTK draws the mark from its state.
        GObjectPtr<GSimpleAction> action(
            item.state ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                      g_variant_new_boolean(*item.state))
                       : g_simple_action_new(name.c_str(), nullptr));
        g_signal_connect(action.get(), "activate", G_CALLBACK(onMenuAction),
                         menuEntries_.back().get());
        menuActions_.push_back(std::move(action));
        const std::string detailed = "win." + name;
        g_menu_append(section.get(), item.title.c_str(), detailed.c_str());
        // The first accelerator is the one the menu shows.
        const auto accelerators = acceleratorsFor(item.keyEquivalent, item.modifierMask);
        if (!accelerators.empty()) {
            std::vector<const char*> accels;
            for (const auto& accel : accelerators) accels.push_back(accel.c_str());
            accels.push_back(nullptr);
            gtk_application_set_accels_for_action(app_.get(), detailed.c_str(), accels.data());
        }
    }
    flush();
}

void GtkApp::onMenuAction(GSimpleAction*, GVariant*, gpointer data) {
    auto* entry = static_cast<MenuEntry*>(data);
    entry->app->perform(entry->item);
}

// Items without a target go where the platform sends them: the application, the page's focused
// element (through the web view) or the window.
void GtkApp::perform(const platform::MenuItem& item) {
    if (item.target) {
        item.target();
        return;
    }
    const std::string& action = item.action;
    if (action == "terminate:") {
        quit();
        return;
    }
    if (window_ == nullptr) return;
    if (action == "hide:") {
        window_->close();  // one window: hiding the app is closing it
    } else if (action == "performMiniaturize:") {
        window_->performMiniaturize();
    } else if (action == "performClose:") {
        window_->close();
    } else if (auto command = editingCommandFor(action)) {
        if (GtkWebViewImpl* web = window_->content()) web->executeEditingCommand(*command);
    }
}

void GtkApp::setMenuItemState(const std::string& action, bool on) {
    const std::string name = actionNameFor(action);
    for (const auto& entry : menuActions_) {
        if (name != g_action_get_name(G_ACTION(entry.get()))) continue;
        if (g_action_get_state_type(G_ACTION(entry.get())) != nullptr) {
            g_simple_action_set_state(entry.get(), g_variant_new_boolean(on));
        }
    }
}

void GtkApp::setDockBadge(std::optional<std::int64_t> count) {
    if (!launcher_) {
        launcher_ = std::make_unique<LauncherEntry>(
            g_application_get_dbus_connection(G_APPLICATION(app_.get())), kDesktopId);
    }
    launcher_->update(launcherBadgeFor(count));
}

// GTK 3 draws the dark variant of the theme for the whole process (windows, header bar, panel,
// the app's own notice), and WebKitGTK answers the page's prefers-color-scheme from the same
// setting and follows its changes.
void GtkApp::setPrefersDarkStyle(std::optional<bool> dark) {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    if (!toolkitPrefersDark_) {
        gboolean own = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &own, nullptr);
        toolkitPrefersDark_ = own;
    }
    const gboolean value = dark ? (*dark ? TRUE : FALSE) : *toolkitPrefersDark_;
    g_object_set(settings, "gtk-application-prefer-dark-theme", value, nullptr);
}

}  // namespace quovan::gtk
