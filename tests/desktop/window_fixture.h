#pragma once
// The fixture of the window suite: the app's window and panel on the desktops people use,
// measured on what the user sees. Every frame here comes from a screenshot (the page's magenta
// edge and the header bar above it), never from what the app asked the window system for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "desktop/activation_token.h"
#include "desktop/desktop_session.h"
#include "desktop/desktop_support.h"

namespace quovan::test::desktop {

namespace fs = std::filesystem;

inline constexpr int kSlack = 2;  // pixels of rounding, and the window's 1 px edge

inline bool near(int a, int b) {
    return std::abs(a - b) <= kSlack;
}

inline bool sameSize(const Rect& a, const Rect& b) {
    return near(a.width, b.width) && near(a.height, b.height);
}

inline bool sameFrame(const Rect& a, const Rect& b) {
    return sameSize(a, b) && near(a.x, b.x) && near(a.y, b.y);
}

// What one screenshot showed.
struct Seen {
    std::optional<Image> image;
    std::optional<Rect> page;    // the page's viewport
    std::optional<Rect> window;  // header bar and page
};

// Whether the page has laid itself out in the window: it fills the window below the header bar
// (the page follows the window's size a moment later, over a light empty window).
inline bool pageFillsWindow(const Seen& s, double scale) {
    if (!s.page || !s.window) return true;  // nothing to wait for
    const int edge = int(8 * scale);        // the window's own edge around the page, if any
    return s.page->x - s.window->x <= edge && s.window->right() - s.page->right() <= edge &&
           s.window->bottom() - s.page->bottom() <= edge;
}

// A click on the status item, as a tray sends it.
class WindowTest : public HubTest {
  protected:
    DesktopSession& desktop = DesktopSession::current();
    Rect work = desktop.workArea();
    // The app's sizes in the screenshots' pixels.
    const int pageWidth = desktop.pixels(kPageWidth);
    const int pageHeight = desktop.pixels(kPageHeight);
    const int panelWidth = desktop.pixels(kPanelWidth);
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A status area that shows the item, as on a desktop with a tray: closing hides the window,
    // as these frames after a reopen assume (without one it minimizes: sight_e2e_test; sway
    // has no minimized state, so there the window would not even go away).
    Background statusArea{QUOVAN_STATUS_WATCHER,
                          {(dir.path() / "watcher.jsonl").string(), "--host"},
                          {},
                          dir.path() / "watcher.out"};

    // Windows of the stand-ins of the desktop's own programs, kept while their token is in use.
    std::vector<std::shared_ptr<CompositorToken>> heldTokens;

    std::unique_ptr<AppRun> start(const std::string& name = "app") {
        return std::make_unique<AppRun>(home, hub, name, desktop.backendEnvironment());
    }

    // A screenshot, saved as artifacts/<desktop>-<backend>/<test>-<step>.png (a step that polls
    // keeps its last picture), and what it shows.
    Seen look(const std::string& step) {
        Seen seen;
        if (const auto file = desktop.screenshot(test + "-" + step)) seen.image = readImage(*file);
        if (seen.image) {
            seen.page = pageOnScreen(*seen.image);
            seen.window = visibleWindow(*seen.image);
        }
        return seen;
    }

    // Takes screenshots until two in a row show what `fits` wants, with the page and the window
    // at the same place (the page lays itself out a moment after the window changed), or the
    // time is up; `last` keeps what the last one showed.
    bool waitForScreen(const std::string& step, const std::function<bool(const Seen&)>& fits,
                       std::chrono::milliseconds limit, Seen* last = nullptr) {
        Seen seen;
        std::optional<Seen> previous;
        const bool done = waitUntil(
            [&] {
                seen = look(step);
                const bool steady =
                    previous && previous->page == seen.page && previous->window == seen.window;
                previous.reset();
                if (!fits(seen) || !pageFillsWindow(seen, desktop.scale())) return false;
                if (steady) return true;
                previous = seen;
                return false;
            },
            limit, 150ms);
        if (last != nullptr) *last = seen;
        return done;
    }

    // Waits until the page has loaded `loads` times and the window stands still (desktops
    // animate new windows).
    Seen waitForWindow(const std::string& step, int loads = 1) {
        Seen seen;
        const bool shown = waitForScreen(
            step, [&](const Seen& s) { return s.window && hub.eventCount("loaded") >= loads; }, 40s,
            &seen);
        EXPECT_TRUE(shown) << "no steady window with the page; last seen " << describe(seen.window);
        return shown ? seen : Seen{};
    }

    // The window without a page on the screen (closed, hidden or gone).
    bool waitForNoPage(const std::string& step) {
        return waitForScreen(
            step, [](const Seen& s) { return s.image && !s.page; }, 15s);
    }

    // Notes a measurement in artifacts/<desktop>-<backend>/measurements.txt, for people.
    void note(const std::string& what, const std::optional<Rect>& r) {
        const fs::path file =
            fs::path(QUOVAN_SOURCE_DIR) / "artifacts" / desktop.label() / "measurements.txt";
        std::ofstream(file, std::ios::app) << test << ": " << what << " " << describe(r)
                                           << " work area " << describe(work) << "\n";
    }

    // The panel at the right edge of a work area (the first monitor's by default). Where the
    // desktop does not place it, only its width is the app's.
    bool isPanel(const Seen& s, std::optional<Rect> area = std::nullopt) const {
        const Rect a = area.value_or(work);
        if (!desktop.honoursPlacement()) return s.window && near(s.window->width, panelWidth);
        return s.window && near(s.window->width, panelWidth) &&
               near(s.window->right(), a.right()) && near(s.window->y, a.y) &&
               near(s.window->bottom(), a.bottom());
    }

    // Where the desktop tells positions and honours them, the position is the app's too.
    bool positionsKept() const { return desktop.x11() && desktop.honoursPlacement(); }

    // Puts what the user sees of the window at (x, y), whatever invisible margins the window has
    // around it: move, measure, correct (X11, floating windows on sway). False where the desktop
    // does not let a test move windows.
    bool moveVisibleTo(const Rect& shown, int x, int y, Seen* last = nullptr) {
        int askX = x, askY = y;
        Rect now = shown;
        Seen seen;
        for (int attempt = 0; attempt < 3 && !(near(now.x, x) && near(now.y, y)); ++attempt) {
            if (!desktop.moveWindow(askX, askY)) return false;
            waitForScreen(
                "moved", [&](const Seen& s) { return s.window && !sameFrame(*s.window, now); }, 5s,
                &seen);
            if (!seen.window) break;
            now = *seen.window;
            askX += x - now.x;
            askY += y - now.y;
        }
        if (!seen.window) seen = look("moved");  // it stood there already
        if (last != nullptr) *last = seen;
        EXPECT_TRUE(near(now.x, x) && near(now.y, y))
            << "the desktop did not move the window: " << describe(now);
        return true;
    }

    // Puts what the user sees near the work area's top left corner, away from where it opened
    // and still wholly on the screen.
    void moveToTheTopLeft(const Rect& shown) {
        ASSERT_TRUE(moveVisibleTo(shown, work.x + 20,
                                  work.y + std::clamp(work.height - shown.height, 0, 2)));
    }

    bool isMaximized(const Seen& s) const {
        return s.window && near(s.window->x, work.x) && near(s.window->y, work.y) &&
               near(s.window->width, work.width) && near(s.window->bottom(), work.bottom());
    }
};

}  // namespace quovan::test::desktop
