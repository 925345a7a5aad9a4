// The desktop module's one entry point, and the one place that sees both the core and the
// backend: builds the settings, the GTK platform and the one App, and runs the application until
// it quits.

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_folders.h"
#include "base/home.h"
#include "base/settings.h"
#include "base/start_timeline.h"
#include "base/url.h"
#include "platform/desktop_entry.h"
#include "platform/gtk/app/display_choice.h"
#include "platform/gtk/app/gtk_app.h"
#include "platform/gtk/app/gtk_platform.h"
#include "shell/app.h"

namespace {

// Our icons lie beside the module in a build tree, and in share/icons once installed.
std::string iconThemePath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&iconThemePath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path();
    for (const auto& candidate : {folder / "share/icons", folder / "../../share/icons"}) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) {
            return std::filesystem::weakly_canonical(candidate, error).string();
        }
    }
    return {};
}

// A text of the C door, where null stands for none.
std::string textOf(const char* text) {
    return text != nullptr ? text : "";
}

// WebKit mounts GLib's cache folder into the page's sandbox, read-write, and GLib reads
// XDG_CACHE_HOME only once. The executable sets the variable only while the process runs alone,
// so the folder is set in GLib itself as well, without the environment: g_set_user_dirs, which
// GLib exports (since 2.60) for its test framework, replaces the value under GLib's own lock.
void useCacheFolder(const char* folder) {
    if (folder == nullptr) return;
    using SetUserDirs = void (*)(const char* first, ...);
    if (void* glib = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD)) {
        if (auto set = reinterpret_cast<SetUserDirs>(::dlsym(glib, "g_set_user_dirs"))) {
            set("XDG_CACHE_HOME", folder, static_cast<const char*>(nullptr));
        }
        ::dlclose(glib);
    }
    if (g_strcmp0(g_get_user_cache_dir(), folder) != 0) {
        g_printerr("quovan-hub: the page's sandbox gets %s, not the app's own cache folder %s\n",
                   g_get_user_cache_dir(), folder);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quovan_desktop_main(
    const QuovanDesktopSettings* c, int, char**) {
    if (c == nullptr || c->abi != QUOVAN_DESKTOP_ABI || c->hub == nullptr) return 78;
    // The executable checked the address already; the module only takes it apart.
    auto hub = quovan::parseUrl(c->hub);
    if (!hub) return 78;
    quovan::Settings settings;
    settings.HUB = *hub;
    settings.USER_AGENT = c->userAgent != nullptr ? c->userAgent : "";
    for (std::size_t i = 0; i < settings.INSIDE.size(); ++i) {
        settings.INSIDE[i] = c->inside[i] != nullptr ? c->inside[i] : "";
    }
    settings.PANEL_WIDTH = c->panelWidth;

    quovan::gtk::BackendOptions options;
    options.openLog = c->openLog != nullptr ? c->openLog : "";
    options.mockCaptureDevices = c->mockCaptureDevices != 0;
    options.panelWidth = c->panelWidth;
    options.startedAtLogin = c->startedAtLogin != 0;
    options.iconThemePath = iconThemePath();
    // The executable decided it, and set up the environment for it while that was still safe:
    // this module changes no variable, since WebKit's threads run as soon as it is loaded.
    options.softwareRendering = c->softwareRendering != 0;
    for (int i = 0; c->givenVariables != nullptr && i < c->givenVariableCount; ++i) {
        const QuovanGivenVariable& given = c->givenVariables[i];
        if (given.name == nullptr) continue;
        options.givenVariables.emplace_back(
            given.name,
            given.value != nullptr ? std::optional<std::string>(given.value) : std::nullopt);
    }

    // Before anything starts one of WebKit's processes.
    useCacheFolder(c->libraryCache);

    quovan::gtk::chooseDisplayBackend();
    // Read as GDK opens the display: the window class (X11) and app id (Wayland) come from it.
    g_set_prgname(quovan::gtk::kProgramName);
    // Without a display GTK would warn and end the process on its own; the executable tells the
    // user what still works instead. GTK stays initialised for the application below.
    if (!gtk_init_check(nullptr, nullptr)) return QUOVAN_DESKTOP_NO_DISPLAY;
    quovan::timeline::mark("display open");
    quovan::gtk::GtkPlatform platform(std::move(options));
    int status = 0;
    {
        // The App goes before the platform that made its objects.
        quovan::LaunchOptions launch;
        launch.atLogin = c->startedAtLogin != 0;
        launch.webData =
            quovan::WebDataFolders{textOf(c->webDataFolder), textOf(c->webCacheFolder),
                                   textOf(c->libraryCache), textOf(c->oldWebDataFolder)};
        if (auto kept = quovan::preferencesFile(quovan::home(), g_getenv("XDG_CONFIG_HOME"));
            !kept.empty()) {
            launch.preferencesFile = std::move(kept);
        }
        auto app = std::make_unique<quovan::App>(settings, platform, launch);
        platform.application().setDelegate(app.get());
        platform.application().setActivationPolicyRegular();
        status = platform.application().run();
        platform.application().setDelegate(nullptr);
    }
    return status;
}
