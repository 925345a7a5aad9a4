#pragma once
// What the desktop face needs of the process's environment, set up by the executable before it
// loads the desktop module. Only here can it be done safely: the executable starts no thread, while
// the module links WebKit, whose libraries start threads as soon as they are loaded, and GTK adds
// more as it opens the display. A setenv while another thread may call getenv is undefined
// behaviour, so the module itself changes no variable.
//
// The step is a plan and its carrying out: `planDesktopEnvironment` decides, from what it was
// given, the list of changes and why; `applyDesktopEnvironment` carries the list out.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_folders.h"

namespace quovan {

// A variable as the app was given it: programs the app starts get it back with this value
// (none: it was not set).
struct GivenVariable {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const GivenVariable&) const = default;
};

// The variables the step reads, as the process was given them (none: not set).
struct EnvironmentVariables {
    std::optional<std::string> gdkGl;            // GDK_GL
    std::optional<std::string> eglVendors;       // __EGL_VENDOR_LIBRARY_FILENAMES
    std::optional<std::string> startupId;        // DESKTOP_STARTUP_ID
    std::optional<std::string> activationToken;  // XDG_ACTIVATION_TOKEN
    std::optional<std::string> cacheHome;        // XDG_CACHE_HOME
};

// Everything the plan is made from.
struct EnvironmentFacts {
    EnvironmentVariables given;
    int threads = 0;                 // the process's threads now (0: unknown)
    bool softwareRendering = false;  // no usable GPU: pages are painted in software
    // The cache folder of the app's processes (webDataFolders().libraryCache); empty when none
    // lies outside the script folders.
    std::string libraryCache;
};

enum class EnvironmentStep {
    set,         // the variable `name` to `value`
    unset,       // the variable `name`
    makeFolder,  // the folder `name`, the user's alone, with its parents
    loadEgl,     // load libglvnd's EGL and make it read its vendor list now
};

// What programs the app opens get of a variable the plan changes.
enum class ForPrograms {
    asChanged,  // the value the process now holds (or nothing when it was restored)
    asGiven,    // the value the app was given, through their launch context
};

struct EnvironmentChange {
    EnvironmentStep step = EnvironmentStep::set;
    std::string name;   // the variable, or the folder to make
    std::string value;  // what `set` gives the variable
    ForPrograms programs = ForPrograms::asChanged;
    std::string reason;  // why, for the reader of the plan
};

struct EnvironmentPlan {
    // In order. A variable set to a folder that could not be made is left as it was.
    std::vector<EnvironmentChange> changes;
    // GLib's cache folder in the app's process, which WebKit mounts into the page's sandbox: the
    // module sets it in GLib without the environment, so that it holds however many threads ran.
    std::string libraryCache;
    // A line for standard error when the environment is left as it was given; empty otherwise.
    std::string notice;
    // What programs the app opens get of a variable the plan could not change (none: not set).
    std::vector<GivenVariable> forPrograms;
};

// The changes for the facts. Only a process with one thread changes its environment: with more
// (a preloaded library started one) it changes nothing, says so in `notice` naming each variable
// left alone, and still makes the cache folder the module hands to WebKit; a launcher's token is
// then kept from programs the app opens through `forPrograms`.
//
// Where pages are painted in software, the app's own process never draws with GL: the page arrives
// as shared-memory images and GTK's widgets are drawn with cairo. Yet GDK on X11 makes a GLX
// context as it opens the display, to pick its visuals, and WebKit opens an EGL display to see
// what the web process could share with it; each loads Mesa's driver and, through it, LLVM, some
// 20 MiB that nothing then uses. So, then:
// - libglvnd's EGL gets an empty vendor list, fixed for the process by loading it and asking it
//   something now; the variable gets its value back at once, so WebKit's processes (which keep
//   their own EGL display: WebGL and video need it) get the list they would have had;
// - GDK_GL=disable keeps GDK from making GL contexts. GDK reads it only as it opens the display,
//   by which time the process has threads, so it is never given back: programs the app opens
//   get the value the app was given; WebKit's processes inherit it, and neither paints with
//   GDK's GL.
// The app's processes get a cache folder of their own as XDG_CACHE_HOME (made when missing):
// WebKit mounts GLib's cache folder into the page's sandbox read-write, and the user's would open
// every other program's cache to the page. Programs the app opens get the value back.
// And a Wayland launcher's activation token (XDG_ACTIVATION_TOKEN) becomes DESKTOP_STARTUP_ID,
// the one GTK 3 reads (GDK keeps it as its library is loaded, with the module, and takes it out of
// the environment as it opens the display) and forwards to a running instance, so that a second
// launch from a launcher raises the window where the compositor asks for a token (KDE, wlroots).
// An id the launcher gave is kept. The token is used once: programs the app starts never get it.
EnvironmentPlan planDesktopEnvironment(const EnvironmentFacts& facts);

// The facts of this process: its environment, its threads and the GPU, with `libraryCache`, the
// cache folder its processes are to have.
EnvironmentFacts readEnvironmentFacts(std::string libraryCache);

struct AppliedEnvironment {
    // Variables this process now holds with other values than it was given, as given.
    std::vector<GivenVariable> changed;
    // The plan's folders that could not be made, each with the errno of what failed.
    std::vector<std::pair<std::string, int>> unmade;
};

// Carries the plan out, in order.
AppliedEnvironment applyDesktopEnvironment(const EnvironmentPlan& plan);

struct DesktopPreparation {
    // No usable GPU: WebKit paints the pages in software, and GL drivers stay out of the app's
    // own process.
    bool softwareRendering = false;
    // What programs the app opens get in place of what this process holds (none: not set): the
    // variables it changed, as given, and a spent token it could not take away.
    std::vector<GivenVariable> changed;
    // How many threads the process had while its environment was changed (0: unknown); the
    // changes are made only when it has one.
    int threads = 0;
    // The cache folder the module gives GLib (empty: none, or it could not be made).
    std::string libraryCache;
    // A line for standard error (empty: nothing to say).
    std::string notice;
    // Where the web data and caches belong, from the variables as given: the module places them.
    WebDataFolders webData;
};

// Reads the facts, plans and applies: the step as the executable takes it.
DesktopPreparation prepareDesktopEnvironment();

// The threads of this process, from /proc (0 when it cannot be read).
int threadCount();

}  // namespace quovan
