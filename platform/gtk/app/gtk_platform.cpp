/*
 * Backs the core's platform interface with GTK, GLib and D-Bus: some methods make objects the
 * caller then owns, others answer a question about the desktop or hand a URL or file to another
 * program. The options moved in at construction steer much of this, from rendering choices to
 * where URLs go. What needs the session bus takes its connection from the application object, so
 * the application must be registered by then. Opening a file, and showing a folder when no file
 * manager answers, both end in openUrl. One cancellable covers the call whose reply may arrive
 * after this object is gone.
 */
#include "platform/gtk/app/gtk_platform.h"

#include <enchant.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "base/start_timeline.h"
#include "platform/gtk/bus/gnome_settings.h"
#include "platform/gtk/bus/status_item.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page/gtk_web_view.h"
#include "platform/gtk/rules/shortcuts.h"
#include "platform/gtk/rules/spelling_languages.h"
#include "platform/gtk/window/gtk_window.h"
#include "platform/gtk/window/titlebar.h"

namespace quovan::gtk {

namespace {

// Joins base, the app's own folder and leaf: "/home/u/.local/state" and "window-frames.ini" give
// "/home/u/.local/state/quovan-hub/window-frames.ini". Only the name is built; no folder is
// created here.
std::string userPath(const char* base, const char* leaf) {
    gchar* path = g_build_filename(base, "quovan-hub", leaf, nullptr);
    std::string out = path;
    g_free(path);
    return out;
}

// Repeats from the main loop until its source goes. The source holds a bare pointer to this
// object, so it must not outlive it.
class GtkTimer final : public platform::Timer {
  public:
    GtkTimer(double seconds, std::function<void()> fire) : fire_(std::move(fire)) {
        // Whole milliseconds, the fraction cut off: 0.25 s gives 250, 0.0004 s gives 0. Zero is
        // raised to 1 below, because a repeating source with no interval would be ready again at
        // once and keep the loop busy.
        const auto interval = static_cast<guint>(seconds * 1000);
        source_ = SourceId(g_timeout_add(
            interval > 0 ? interval : 1,
            [](gpointer self) -> gboolean {
                auto* timer = static_cast<GtkTimer*>(self);
                if (timer->fire_) timer->fire_();
                return G_SOURCE_CONTINUE;
            },
            this));
    }

  private:
    std::function<void()> fire_;
    // Declared after the callback, so it is destroyed before it.
    SourceId source_;
};

// Fires once from the main loop. The object may stay with its owner after that, with an empty
// callback and no source.
class GtkOneShot final : public platform::Timer {
  public:
    GtkOneShot(double seconds, std::function<void()> fire) : fire_(std::move(fire)) {
        // Zero may stand here, unlike in the repeating timer: the source runs once, on a later
        // turn of the loop and not inside the constructor.
        const auto interval = static_cast<guint>(seconds * 1000);
        source_ = SourceId(g_timeout_add(
            interval,
            [](gpointer self) -> gboolean {
                auto* timer = static_cast<GtkOneShot*>(self);
                // Must come before the block runs: the block may delete the timer, and source_
                // could not be touched after that. The source itself ends by the return value
                // below.
                timer->source_.forget();
                // The block may end this timer: it runs from here, not from the timer.
                const auto fire = std::move(timer->fire_);
                if (fire) fire();
                return G_SOURCE_REMOVE;
            },
            this));
    }

  private:
    std::function<void()> fire_;
    SourceId source_;
};

}  // namespace

// The parameter has been moved from by the time the body runs, so the body reads options_.
GtkPlatform::GtkPlatform(BackendOptions options) : options_(std::move(options)) {
    g_set_prgname(kProgramName);  // the window class, matched by StartupWMClass
    g_set_application_name("Quovan Hub");
    app_.setStartedAtLogin(options_.startedAtLogin);
}

GtkPlatform::~GtkPlatform() {
    // A "Show in Folder" call may still be waiting for its reply. Its callback holds its own
    // reference to this cancellable and finds it cancelled, so it leaves the dead platform alone.
    g_cancellable_cancel(cancellable_.get());
}

// The frame is not used. The data and cache folders come from the configuration, the engine
// choices from the options given at start.
std::unique_ptr<platform::WebView> GtkPlatform::makeWebView(
    platform::Rect, const platform::WebViewConfiguration& configuration) {
    WebDataFolders folders{configuration.dataFolder, configuration.cacheFolder};
    auto view = std::make_unique<GtkWebViewImpl>(
        configuration, folders,
        WebEngineChoices{options_.softwareRendering, options_.mockCaptureDevices});
    timeline::mark("web view made");
    return view;
}

std::unique_ptr<platform::Window> GtkPlatform::makeWindow(platform::Rect contentRect,
                                                          platform::WindowStyleMask style) {
    // Done before the window is built, so that its icons can already be found. The folder is
    // appended, so the theme folders already on the path are searched first.
    if (!options_.iconThemePath.empty()) {
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(),
                                          options_.iconThemePath.c_str());
    }
    auto window = std::make_unique<GtkWindowImpl>(
        app_, contentRect, style, userPath(g_get_user_state_dir(), "window-frames.ini"),
        options_.panelWidth);
    timeline::mark("window made");
    return window;
}

std::unique_ptr<platform::Button> GtkPlatform::makeButton(const std::string& title,
                                                          std::function<void()> action) {
    return std::make_unique<GtkButtonImpl>(title, std::move(action));
}

std::unique_ptr<platform::TitlebarAccessory> GtkPlatform::makeTitlebarAccessory(
    platform::Rect viewFrame) {
    return std::make_unique<GtkAccessoryImpl>(viewFrame);
}

// The tray sizes the item itself; the length is not needed.
// A tray lays its items out itself: every item is as wide as it needs.
std::unique_ptr<platform::StatusItem> GtkPlatform::makeStatusItem(platform::StatusItemLength) {
    // GLib gives the connection only once the application is registered, and null where there is
    // no session bus.
    return std::make_unique<GtkStatusItem>(
        g_application_get_dbus_connection(G_APPLICATION(app_.native())), options_.iconThemePath);
}

std::optional<platform::Screen> GtkPlatform::mainScreen() const {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    // A desktop need not name a primary monitor (Wayland has no such notion); the first one then
    // stands in. With no display or no monitor at all the answer is empty. GDK owns the monitor,
    // so nothing is released here.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor == nullptr) return std::nullopt;
    return screenOf(monitor);
}

std::unique_ptr<platform::Timer> GtkPlatform::scheduleRepeatingTimer(double seconds,
                                                                     std::function<void()> fire) {
    return std::make_unique<GtkTimer>(seconds, std::move(fire));
}

std::unique_ptr<platform::Timer> GtkPlatform::scheduleTimer(double seconds,
                                                            std::function<void()> fire) {
    return std::make_unique<GtkOneShot>(seconds, std::move(fire));
}

void GtkPlatform::observeSystem(platform::SystemObserver* observer) {
    // The old watch goes before the new one is made. Assigning alone would build the second while
    // the first still listened. A null observer just ends the watching.
    systemWatch_.reset();
    if (observer != nullptr) systemWatch_ = std::make_unique<SystemWatch>(*observer);
}

void GtkPlatform::observeAppearance(platform::AppearanceObserver* observer) {
    // Same order as in observeSystem: the old watch ends before another begins.
    appearanceWatch_.reset();
    if (observer == nullptr) return;
    appearanceWatch_ = std::make_unique<AppearanceWatch>(
        g_application_get_dbus_connection(G_APPLICATION(app_.native())), *observer);
}

// The desktop's title-bar double-click choice stands in for the one setting the core reads.
std::optional<std::string> GtkPlatform::userDefaultString(const std::string& key) const {
    if (key != "AppleActionOnDoubleClick") return std::nullopt;
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return std::nullopt;
    gchar* choice = nullptr;
    // g_object_get hands over a copy, which is freed below once the converted value has been made
    // from it.
    g_object_get(settings, "gtk-titlebar-double-click", &choice, nullptr);
    std::optional<std::string> value = doubleClickChoice(choice != nullptr ? choice : "");
    g_free(choice);
    return value;
}

void GtkPlatform::openUrl(const std::string& url) {
    // With a log set, nothing is launched: each URL becomes one line at the end of the file. Files
    // and folders opened through this method are recorded the same way.
    if (!options_.openLog.empty()) {
        std::ofstream(options_.openLog, std::ios::app) << url << '\n';
        return;
    }
    // The program gets the environment the app was given, not what was changed for its own sake.
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    // Only the launched program's environment changes, not this process's. A variable given as "a"
    // and since changed to "b" is passed on as "a"; one that was not set at the start has no value
    // here and is removed for the program.
    for (const auto& [name, value] : options_.givenVariables) {
        if (value) {
            g_app_launch_context_setenv(context.get(), name.c_str(), value->c_str());
        } else {
            g_app_launch_context_unsetenv(context.get(), name.c_str());
        }
    }
    // Failures are ignored, as every desktop failure is.
    g_app_info_launch_default_for_uri(url.c_str(), context.get(), nullptr);
}

// WebKit checks spelling through enchant, in this process: the dictionaries are the ones its
// broker lists, every provider's (hunspell, aspell, ...), named as WebKit is given them. The
// broker is WebKit's library's own; made and freed here, it loads its providers only meanwhile
// (about 2 ms), and no dictionary.
std::vector<std::string> GtkPlatform::spellingDictionaries() const {
    std::vector<std::string> names;
    EnchantBroker* broker = enchant_broker_init();
    if (broker == nullptr) return names;
    // The lambda captures nothing, as enchant takes a plain C function; the vector reaches it
    // through the last argument. The tag is copied into it, so the names stay good after the
    // broker is freed.
    enchant_broker_list_dicts(
        broker,
        [](const char* tag, const char*, const char*, const char*, void* list) {
            if (tag != nullptr) static_cast<std::vector<std::string>*>(list)->emplace_back(tag);
        },
        &names);
    enchant_broker_free(broker);
    // Sorted first because std::unique drops only neighbours that are equal: en_US, de_DE, en_US
    // becomes de_DE, en_US.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> GtkPlatform::localeLanguages() const {
    // An unset variable counts as an empty one.
    const auto variable = [](const char* name) {
        const char* value = g_getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    // The order is gettext's precedence for messages, strongest first.
    return spellingLanguages(
        {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")});
}

void GtkPlatform::showNotice(const platform::DesktopNotice& notice, NoticeChosen activated) {
    if (!notices_) notices_ = std::make_unique<DesktopNotifications>(nullptr);
    notices_->show(notice, std::move(activated));
}

void GtkPlatform::openFile(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;  // not an absolute path
    openUrl(uri);
    g_free(uri);
}

namespace {

// What a "Show in Folder" needs once the file manager answered.
struct Reveal {
    GtkPlatform* platform;
    GObjectPtr<GCancellable> cancellable;
    std::string folderUri;
};

}  // namespace

// The file manager's own interface selects the file in its folder (Nautilus, Dolphin, Nemo,
// Thunar and others offer it); without one, the folder opens in the default application.
void GtkPlatform::showInFolder(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* folderUri = g_filename_to_uri(folder, nullptr, nullptr);
    // Owned by the reply callback once the call is sent; the path without a bus deletes it by
    // hand. An empty folderUri means that there is no folder to fall back to.
    auto* reveal = new Reveal{this, cancellable_, folderUri != nullptr ? folderUri : ""};
    g_free(folderUri);
    g_free(folder);
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.native()));
    if (bus == nullptr) {
        if (!reveal->folderUri.empty()) openUrl(reveal->folderUri);
        delete reveal;
        g_free(uri);
        return;
    }
    // The variant copies these strings, so uri can be freed right after the call is started, long
    // before the reply.
    const gchar* uris[] = {uri, nullptr};
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Frees the holder on every way out of the callback.
            const std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
            GErrorPtr error;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
            if (reply != nullptr) {
                g_variant_unref(reply);
                return;
            }
            // The cancellable is asked, not the error: a call may have failed for another reason
            // just before the platform went, and its callback still comes later. Only past this
            // check may reveal->platform be used.
            if (g_cancellable_is_cancelled(reveal->cancellable.get())) return;
            if (!reveal->folderUri.empty()) reveal->platform->openUrl(reveal->folderUri);
        },
        reveal);
    g_free(uri);
}

std::optional<std::string> GtkPlatform::downloadsDirectory() const {
    // Null when the user's folder settings name no such folder; Downloads under the home folder is
    // then assumed, without checking that it exists.
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
    const char* home = g_get_home_dir();
    // With an empty home the result would be a relative path, so there is no answer instead.
    if (home == nullptr || *home == '\0') return std::nullopt;
    gchar* path = g_build_filename(home, "Downloads", nullptr);
    std::string out = path;
    g_free(path);
    return out;
}

// GLib reads XDG_CONFIG_HOME, else ~/.config.
std::optional<std::string> GtkPlatform::configDirectory() const {
    const char* folder = g_get_user_config_dir();
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return folder;
}

std::optional<std::string> GtkPlatform::executablePath() const {
    // The kernel's link to the running program, which depends on neither argv[0] nor the working
    // folder.
    gchar* path = g_file_read_link("/proc/self/exe", nullptr);
    if (path == nullptr) return std::nullopt;
    std::string out = path;
    g_free(path);
    return out;
}

namespace {

constexpr const char* kFavoritesSchema = "org.gnome.shell";
constexpr const char* kFavoritesKey = "favorite-apps";

// GNOME Shell's settings, where it is installed.
GObjectPtr<GSettings> favoriteSettings() {
    // Null where the schema is missing, which both callers test for. Plain g_settings_new would
    // end the program there.
    return installedSettings(kFavoritesSchema, kFavoritesKey);
}

}  // namespace

// No value means that there is no such list on this desktop; an empty vector means that nothing is
// pinned.
std::optional<std::vector<std::string>> GtkPlatform::pinnedLaunchers() const {
    const auto settings = favoriteSettings();
    if (!settings) return std::nullopt;
    gchar** ids = g_settings_get_strv(settings.get(), kFavoritesKey);
    std::vector<std::string> out;
    for (gchar** id = ids; id != nullptr && *id != nullptr; ++id) out.emplace_back(*id);
    g_strfreev(ids);
    return out;
}

// Replaces the whole list, so a caller that adds one launcher must pass the others along, in their
// order.
void GtkPlatform::setPinnedLaunchers(const std::vector<std::string>& ids) {
    const auto settings = favoriteSettings();
    if (!settings) return;
    // Borrowed pointers into ids, closed by the null that GSettings reads as the end. Empty ids
    // leave just that null and so store an empty list.
    std::vector<const gchar*> values;
    for (const auto& id : ids) values.push_back(id.c_str());
    values.push_back(nullptr);
    g_settings_set_strv(settings.get(), kFavoritesKey, values.data());
    g_settings_sync();  // written before the app may end
}

}  // namespace quovan::gtk
