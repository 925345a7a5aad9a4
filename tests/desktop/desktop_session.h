#pragma once
// The desktop the window tests run on (scripts/desktops/session.sh starts it and names it in
// QUOVAN_DESKTOP), and what the tests measure there: what the user sees on a screenshot, never
// what the app asked for.

#include <sys/types.h>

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
    // "sway-wayland", "xvfb-x11", ...: the artifacts' folder.
    std::string label() const;
    // What the app (and other windows) get so that GTK uses this session's backend.
    std::map<std::string, std::string> backendEnvironment() const;

    // Saves a PNG of the whole screen as artifacts/<label>/<name>.png; answers its path, or
    // nothing if the desktop gave no picture.
    std::optional<std::filesystem::path> screenshot(const std::string& name);
    Rect screen() const;
    // The area windows may use: the screen less the panels and bars.
    Rect workArea() const;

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
    // Moves our window (X11, or any floating window on sway): its top left corner, as the desktop
    // counts it (invisible margins included).
    bool moveWindow(int x, int y);
    // Sets the size of our window (sway only: a floating window has no maximize there).
    bool resizeWindow(int width, int height);

  private:
    DesktopSession();
    std::string control(const std::string& command) const;

    std::string name_;
    Backend backend_ = Backend::x11;
    int shots_ = 0;
};

}  // namespace quovan::test::desktop
