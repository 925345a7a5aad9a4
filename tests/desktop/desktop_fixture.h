#pragma once
// The fixture of the desktop face's end-to-end tests: the real test executable on the local hub,
// under the private X display and session bus that scripts/with-display.sh provides.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "desktop/desktop_support.h"

namespace quovan::test::desktop {

// One unread poll is 5 seconds; allow for the page's own refresh and a slow machine.
inline constexpr auto kOnePoll = 7s;

// The width of the window's own border around the content (client-side decorations).
inline int borderOf(const Geometry& full) {
    return (full.width - kPageWidth) / 2;
}

// The display's width and height.
inline std::pair<int, int> screenSize() {
    std::istringstream size(xdotool({"getdisplaygeometry"}));
    int width = 0, height = 0;
    size >> width >> height;
    return {width, height};
}

// Moves the pointer to a point of the screen and waits until it is there.
inline void moveMouseTo(int x, int y) {
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

// Polls the window's frame until `fits` accepts it; `seen` keeps the frame read last.
inline bool waitForFrame(const std::string& window,
                         const std::function<bool(const Geometry&)>& fits,
                         std::chrono::milliseconds limit, Geometry* seen = nullptr) {
    return waitUntil(
        [&] {
            const auto g = geometryOf(window);
            if (!g) return false;
            if (seen != nullptr) *seen = *g;
            return fits(*g);
        },
        limit);
}

// The session cookie the hub set with the first page, as later requests carry it; empty when
// none came within 10 s.
inline std::string sessionCookie(const Hub& hub) {
    std::string session;
    waitUntil(
        [&] {
            for (const auto& r : hub.requests("/unread")) {
                if (r["cookie"].is_string()) session = r["cookie"];
            }
            return !session.empty();
        },
        10s);
    return session;
}

// Two frames that agree within the 2 pixels a window manager may round by.
inline bool sameFrame(const Geometry& a, const Geometry& b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 &&
           std::abs(a.width - b.width) <= 2 && std::abs(a.height - b.height) <= 2;
}

struct Shown {
    std::string window;             // empty if it never showed
    std::optional<Geometry> frame;  // where it stood once in front
};

class DesktopTest : public HubTest {
  protected:
    // Waits for the app's window to show and the hub page to report that it loaded.
    std::string waitForWindow(int loads = 1) {
        std::string window;
        const bool shown = waitUntil(
            [&] {
                auto ids = findWindows();
                if (ids.empty()) return false;
                window = ids.front();
                return hub.eventCount("loaded") >= loads;
            },
            30s);
        EXPECT_TRUE(shown) << "no window on the hub";
        return window;
    }

    // Waits for the window as above, brings it to the front and reads its frame.
    Shown showInFront() {
        Shown shown{waitForWindow(), std::nullopt};
        if (shown.window.empty()) return shown;
        xdotool({"windowactivate", "--sync", shown.window});
        shown.frame = geometryOf(shown.window);
        return shown;
    }
};

}  // namespace quovan::test::desktop
