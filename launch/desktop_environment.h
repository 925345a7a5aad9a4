#pragma once
// What the desktop face needs of the process's environment, set up by the executable before it
// loads the desktop module. Only here can it be done safely: the executable starts no thread, while
// the module links WebKit, whose libraries start threads as soon as they are loaded, and GTK adds
// more as it opens the display. A setenv while another thread may call getenv is undefined
// behaviour, so the module itself changes no variable.

#include <optional>
#include <string>
#include <vector>

namespace quovan {

// A variable as the app was given it: programs the app starts get it back with this value
// (none: it was not set).
struct GivenVariable {
    std::string name;
    std::optional<std::string> value;
};

struct DesktopPreparation {
    // No usable GPU: WebKit paints the pages in software, and GL drivers stay out of the app's
    // own process.
    bool softwareRendering = false;
    // Variables this process now holds with other values than it was given.
    std::vector<GivenVariable> changed;
    // How many threads the process had while its environment was changed (0: unknown); the
    // changes are made only when it has one.
    int threads = 0;
};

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
//   get the value the app was given (`changed`); WebKit's processes inherit it, and neither
//   paints with GDK's GL.
// The app's processes get a cache folder of their own as XDG_CACHE_HOME (made when missing):
// WebKit mounts GLib's cache folder into the page's sandbox read-write, and the user's would open
// every other program's cache to the page. Programs the app opens get the value back (`changed`).
// And a Wayland launcher's activation token (XDG_ACTIVATION_TOKEN) becomes DESKTOP_STARTUP_ID,
// the one GTK 3 reads and forwards to a running instance, so that a second launch from a
// launcher raises the window where the compositor asks for a token (KDE, wlroots). The token
// is used once: programs the app starts do not get it.
DesktopPreparation prepareDesktopEnvironment();

// The threads of this process, from /proc (0 when it cannot be read).
int threadCount();

}  // namespace quovan
