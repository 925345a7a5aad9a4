#pragma once
// The desktop the window tests run on (scripts/desktops/session.sh starts it and names it in
// QUOVAN_DESKTOP), and what the tests measure there: what the user sees on a screenshot, never
// what the app asked for.

#include <sys/types.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/desktop_support.h"

namespace quovan::test::desktop {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(const Rect& other) const {
        return other.x >= x && other.y >= y && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    bool operator==(const Rect&) const = default;
};
std::string describe(const Rect& r);
// For GoogleTest's messages.
inline void PrintTo(const Rect& r, std::ostream* out) {
    *out << describe(r);
}
std::string describe(const std::optional<Rect>& r);

// The hub's test page draws a 3 px magenta border along its viewport (#edge): the bounding box of
// the magenta pixels is the page's viewport as it shows on the screen.
std::optional<Rect> pageOnScreen(const Image& image);
// Whether the page's whole border shows in the box, i.e. nothing covers the page's edges.
bool pageFullyVisible(const Image& image, const Rect& page);
// What the user sees of the window: the page, the header bar above it and the window's thin edges
// around them (light grey rows and columns), without any invisible shadow.
std::optional<Rect> visibleWindow(const Image& image);
// Pixels of the other window (plain red) on the picture.
int otherWindowPixels(const Image& image);

enum class Backend { wayland, x11 };

// Each monitor of a session, in logical pixels (scripts/desktops/session.sh).
inline constexpr int kMonitorWidth = 1440;
inline constexpr int kMonitorHeight = 900;

// A window of another program, over ours: a large plain red one (scripts/desktops/other-window.py).
class OtherWindow {
  public:
    OtherWindow(Backend backend, const std::filesystem::path& folder);
    pid_t pid() { return process_.pid(); }

  private:
    Background process_;
};

class DesktopSession {
  public:
    // The session the tests run in: QUOVAN_DESKTOP (xvfb, mutter, kwin or sway; xvfb by default)
    // and QUOVAN_APP_BACKEND (wayland or x11; always x11 on xvfb).
    static DesktopSession& current();

    const std::string& name() const { return name_; }
    Backend backend() const { return backend_; }
    bool x11() const { return backend_ == Backend::x11; }
    // "sway-wayland", "xvfb-x11", "kwin-wayland-scale2-monitors2"...: the artifacts' folder.
    std::string label() const;
    // What the app (and other windows) get so that GTK uses this session's backend.
    std::map<std::string, std::string> backendEnvironment() const;

    // Every rectangle below is in the screenshots' pixels, which are device pixels: at scale 2 a
    // window of 420 logical pixels is 840 of them.
    // QUOVAN_DESKTOP_SCALE and QUOVAN_DESKTOP_MONITORS, as session.sh set the session up.
    double scale() const { return scale_; }
    int monitorCount() const { return monitors_; }
    // `logical` pixels of the app's in screenshot pixels.
    int pixels(int logical) const { return static_cast<int>(std::lround(logical * scale_)); }

    // Saves a PNG of all monitors as artifacts/<label>/<name>.png; answers its path, or nothing
    // if the desktop gave no picture.
    std::optional<std::filesystem::path> screenshot(const std::string& name);
    // One monitor; they stand side by side, the first one (the primary) at the left.
    Rect monitor(int index = 0) const;
    // The area windows may use on a monitor: the monitor less the panels and bars.
    Rect workArea(int index = 0) const;

    // Fires one of the menu actions of the app's window over the session bus.
    bool activateAction(const std::string& action) const;
    // Maximizes our window; false where the desktop cannot do it for a test.
    bool canMaximize() const;
    bool maximize(const Rect& page);
    // Whether the desktop places and stacks our window as the app asks: not sway for an X11
    // window, which it centres itself on every resize, without a work area or keep-above.
    bool honoursPlacement() const { return !(name_ == "sway" && x11()); }
    // Whether the desktop brings a window in front when its app asks without a token of the
    // user's own input: X11 window managers do for a fresh timestamp (the app goes through
    // XWayland on GNOME); KWin and sway on Wayland want such a token, which only a launcher or a
    // tray has, and sway answers XWayland's requests by marking the window urgent at most.
    bool raisesOnRequest() const;
    // Whether the stand-ins of the desktop's own programs (a launcher, a notification service, a
    // tray) can get activation tokens from the compositor for the app (tests/desktop/
    // activation_token.h): the Wayland sessions of KWin and sway.
    bool makesActivationTokens() const { return !x11() && (name_ == "kwin" || name_ == "sway"); }
    // The title of the window that has the keyboard: sway's focused window, KWin's active one
    // (through its scripting API; a layer surface, which has none, by its program's name in
    // brackets). Nothing where no window has it, or where the desktop does not tell.
    std::optional<std::string> focusedWindow() const;
    // Whether sway marks the window of that title urgent (where sway answers an activation
    // without giving the focus). False elsewhere.
    bool isUrgent(const std::string& title) const;
    // What sway does with an activation it accepts (focus_on_window_activation: "smart", the
    // suite's, or "urgent", sway's own default); false elsewhere.
    bool setActivationPolicy(const std::string& policy);
    // Moves our window (X11, or any floating window on sway): its top left corner, as the desktop
    // counts it (invisible margins included).
    bool moveWindow(int x, int y);
    // Sets the size of our window (sway only: a floating window has no maximize there).
    bool resizeWindow(int width, int height);
    // Brings our window back from the taskbar, as a click on its entry does: un-minimizes every
    // minimized window of ours the desktop lists (KWin; X11 window managers). False where the
    // desktop has no minimized state (sway).
    bool restoreFromTaskbar();
    // Turns the session's own status area on or off, where it has one: sway's bar holds a tray,
    // which owns the status watcher (the tests' stand-in then finds the name taken). False
    // elsewhere.
    bool setTray(bool on);

  private:
    DesktopSession();
    std::string control(const std::string& command) const;
    // Screenshot pixels for each unit of the desktop's own coordinates (X11's, sway's): the
    // compositors that scale X11 windows themselves give them logical pixels.
    double unit() const;

    std::string name_;
    Backend backend_ = Backend::x11;
    double scale_ = 1;
    int monitors_ = 1;
    int shots_ = 0;
};

}  // namespace quovan::test::desktop
