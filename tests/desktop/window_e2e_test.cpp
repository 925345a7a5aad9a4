// The app's window and panel on the desktops people use, measured on what the user sees: every
// frame here comes from a screenshot (the page's magenta edge and the header bar above it), never
// from what the app asked the window system for. Run inside scripts/desktops/session.sh; the
// desktop and the app's backend come from QUOVAN_DESKTOP and QUOVAN_APP_BACKEND.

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

#include "desktop/desktop_session.h"
#include "desktop/desktop_support.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

constexpr int kSlack = 2;  // pixels of rounding, and the window's 1 px edge

bool near(int a, int b) {
    return std::abs(a - b) <= kSlack;
}

bool sameSize(const Rect& a, const Rect& b) {
    return near(a.width, b.width) && near(a.height, b.height);
}

bool sameFrame(const Rect& a, const Rect& b) {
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
bool pageFillsWindow(const Seen& s, double scale) {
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

TEST_F(WindowTest, TheFirstWindowFitsTheWorkAreaWithTheWholePage) {
    auto app = start();
    const Seen shown = waitForWindow("shown");
    ASSERT_TRUE(shown.window);
    note("window", shown.window);
    const Rect page = *shown.page, window = *shown.window;
    const int header = page.y - window.y;
    EXPECT_GT(header, 20) << "no header bar above the page";

    // The page is 1280 by 820 where that and the header bar fit, else the largest that fits.
    EXPECT_NEAR(page.width, std::min(pageWidth, work.width), kSlack);
    EXPECT_NEAR(page.height, std::min(pageHeight, work.height - header), kSlack);
    EXPECT_TRUE(work.contains(window))
        << describe(window) << " is not within the work area " << describe(work);
    // On X11 the app places it, centred in the work area; on Wayland the compositor does.
    if (desktop.x11()) {
        EXPECT_NEAR(window.x + window.width / 2, work.x + work.width / 2, kSlack);
        EXPECT_NEAR(window.y + window.height / 2, work.y + work.height / 2, kSlack);
    }
    EXPECT_EQ(app->quit(), 0);
}

TEST_F(WindowTest, CollapseMakesAPanelAtTheWorkAreasRightEdgeThatStaysAboveAndExpandsBack) {
    auto app = start();
    const Seen before = waitForWindow("shown");
    ASSERT_TRUE(before.window);

    ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
    Seen panel;
    EXPECT_TRUE(waitForScreen(
        "panel", [&](const Seen& s) { return isPanel(s); }, 15s, &panel))
        << "panel at " << describe(panel.window) << " in the work area " << describe(work);
    note("panel", panel.window);
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("collapsed") == 1; }, 5s));
    ASSERT_TRUE(panel.page);

    if (desktop.honoursPlacement()) {
        // Another program's window comes up and takes the focus: the panel stays in front.
        OtherWindow other(desktop.backend(), dir.path());
        ASSERT_TRUE(waitForScreen(
            "other-shown",
            [](const Seen& s) { return s.image && otherWindowPixels(*s.image) > 200000; }, 15s))
            << "the other window did not show";
        std::this_thread::sleep_for(1s);  // let the desktop restack
        const Seen over = look("panel-with-other");
        ASSERT_TRUE(over.image);
        EXPECT_EQ(over.page, panel.page) << "the panel's page is not whole on top";
        EXPECT_TRUE(over.page && pageFullyVisible(*over.image, *over.page))
            << "something covers the panel";
    }
    EXPECT_TRUE(waitForScreen(
        "other-gone", [](const Seen& s) { return s.image && otherWindowPixels(*s.image) == 0; },
        10s));

    ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
    Seen expanded;
    EXPECT_TRUE(waitForScreen(
        "expanded",
        [&](const Seen& s) {
            // Where the desktop tells positions (X11), the position comes back too.
            return s.window && (positionsKept() ? sameFrame(*s.window, *before.window)
                                                : sameSize(*s.window, *before.window));
        },
        15s, &expanded))
        << "expanded to " << describe(expanded.window) << ", was " << describe(before.window);
    EXPECT_EQ(hub.eventCount("collapsed"), 1);  // expanding tells the page nothing
    EXPECT_EQ(app->quit(), 0);
}

TEST_F(WindowTest, AMaximizedWindowIsMaximizedAgainAfterThePanel) {
    if (!desktop.canMaximize()) {
        GTEST_SKIP() << "the hub floats on sway, and a floating window has no maximized state";
    }
    auto app = start();
    const Seen shown = waitForWindow("shown");
    ASSERT_TRUE(shown.page);
    // (mutter maximizes a window that does not fit; a second maximize would toggle it back)
    if (!isMaximized(shown)) {
        ASSERT_TRUE(desktop.maximize(*shown.page));
    }
    Seen seen;
    ASSERT_TRUE(waitForScreen(
        "maximized", [&](const Seen& s) { return isMaximized(s); }, 15s, &seen))
        << "not maximized: " << describe(seen.window);

    ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
    EXPECT_TRUE(waitForScreen(
        "panel", [&](const Seen& s) { return s.window && near(s.window->width, panelWidth); }, 15s,
        &seen))
        << "panel at " << describe(seen.window);
    ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
    EXPECT_TRUE(waitForScreen(
        "expanded", [&](const Seen& s) { return isMaximized(s); }, 15s, &seen))
        << "expanded to " << describe(seen.window);
    EXPECT_EQ(app->quit(), 0);
}

TEST_F(WindowTest, TheVisibleFrameComesBackAtTheNextStart) {
    Rect saved;
    bool maximized = false;
    {
        auto first = start("first");
        const Seen shown = waitForWindow("shown");
        ASSERT_TRUE(shown.window);
        Seen seen;
        if (desktop.x11()) {
            ASSERT_NO_FATAL_FAILURE(moveToTheTopLeft(*shown.window));
        } else if (desktop.canMaximize()) {
            if (!isMaximized(shown)) {
                ASSERT_TRUE(desktop.maximize(*shown.page));
            }
            maximized = true;
            ASSERT_TRUE(waitForScreen(
                "maximized", [&](const Seen& s) { return isMaximized(s); }, 15s));
        } else {
            ASSERT_TRUE(desktop.resizeWindow(900, 600));
            ASSERT_TRUE(waitForScreen(
                "resized",
                [&](const Seen& s) { return s.window && !sameSize(*s.window, *shown.window); },
                10s));
        }
        std::this_thread::sleep_for(800ms);  // the frame is written once moves settle
        const Seen settled = waitForWindow("saved");
        ASSERT_TRUE(settled.window);
        saved = *settled.window;
        note("saved", saved);
        EXPECT_EQ(first->quit(), 0);
    }
    EXPECT_TRUE(waitForNoPage("quit"));

    auto second = start("second");
    const Seen again = waitForWindow("restarted", 2);
    ASSERT_TRUE(again.window);
    note("restored", again.window);
    const std::string frames = readFile(home / "state/quovan-hub/window-frames.ini");
    if (maximized) {
        EXPECT_TRUE(isMaximized(again)) << describe(again.window) << "\n" << frames;
    } else if (positionsKept()) {
        EXPECT_TRUE(sameFrame(*again.window, saved))
            << describe(again.window) << " instead of " << describe(saved) << "\n"
            << frames;
    } else {
        EXPECT_TRUE(sameSize(*again.window, saved))
            << describe(again.window) << " instead of " << describe(saved) << "\n"
            << frames;
    }
    EXPECT_EQ(second->quit(), 0);
}

// Quitting while the window is the narrow panel, by the menu (Ctrl+Q) or as the session ends
// (SIGTERM): the next start opens the full window as it was, not a strip of the panel's size.
TEST_F(WindowTest, QuittingAsThePanelOpensTheFullWindowNextTime) {
    struct Case {
        std::string name;
        bool bySignal;  // else the menu's "terminate"
    };
    const Case cases[] = {{"menu", false}, {"signal", true}};
    std::optional<Rect> full;
    int loads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = start(c.name);
        const Seen shown = waitForWindow(c.name + "-shown", ++loads);
        ASSERT_TRUE(shown.window);
        if (full) {
            // The run before ended as the panel: this one opened as the full window.
            EXPECT_TRUE(positionsKept() ? sameFrame(*shown.window, *full)
                                        : sameSize(*shown.window, *full))
                << describe(shown.window) << " instead of " << describe(full) << "\n"
                << readFile(home / "state/quovan-hub/window-frames.ini");
        }
        full = shown.window;
        ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
        Seen panel;
        ASSERT_TRUE(waitForScreen(
            c.name + "-panel", [&](const Seen& s) { return isPanel(s); }, 15s, &panel))
            << "panel at " << describe(panel.window);
        std::this_thread::sleep_for(800ms);  // the frame is written once moves settle
        if (c.bySignal) {
            EXPECT_EQ(app->quit(), 0);
        } else {
            ASSERT_TRUE(desktop.activateAction("terminate"));
            EXPECT_EQ(app->process().waitExit(15s), 0);
        }
        EXPECT_TRUE(waitForNoPage(c.name + "-quit"));
    }
    auto last = start("last");
    const Seen again = waitForWindow("restarted", ++loads);
    ASSERT_TRUE(again.window);
    note("restored after the panel", again.window);
    EXPECT_TRUE(positionsKept() ? sameFrame(*again.window, *full) : sameSize(*again.window, *full))
        << describe(again.window) << " instead of " << describe(full) << "\n"
        << readFile(home / "state/quovan-hub/window-frames.ini");
    EXPECT_EQ(last->quit(), 0);
}

// Saved frames the window cannot simply take: it opens where the user can reach it, and what is
// saved next is where it really was.
TEST_F(WindowTest, ASavedFrameOpensWhereTheUserCanReachIt) {
    const fs::path file = home / "state/quovan-hub/window-frames.ini";
    // The file holds logical pixels, the screenshots device pixels.
    const auto logical = [&](const Rect& r) {
        const double scale = desktop.scale();
        return Rect{int(std::lround(r.x / scale)), int(std::lround(r.y / scale)),
                    int(std::lround(r.width / scale)), int(std::lround(r.height / scale))};
    };
    const auto onScreen = [&](const Rect& r) {
        return Rect{desktop.pixels(r.x), desktop.pixels(r.y), desktop.pixels(r.width),
                    desktop.pixels(r.height)};
    };
    const Rect w = logical(work);
    // The rightmost monitor's work area: a frame past its right edge is off every monitor.
    const Rect lastWork = desktop.workArea(desktop.monitorCount() - 1);
    const Rect last = logical(lastWork);
    // GTK on Wayland knows no work area, nor does it on sway's XWayland: there the panel filled
    // the monitor's whole height.
    const Rect area = desktop.x11() && desktop.honoursPlacement() ? w : logical(desktop.monitor());
    const auto centred = [&](int width, int height) {
        return onScreen(
            Rect{w.x + (w.width - width) / 2, w.y + (w.height - height) / 2, width, height});
    };
    struct Case {
        std::string name;
        std::string saved;          // the group's lines
        std::optional<Rect> opens;  // where it opens; nothing: as the first window
    };
    const auto at = [](const Rect& r, bool withPosition = true) {
        std::string s =
            withPosition ? "x=" + std::to_string(r.x) + "\ny=" + std::to_string(r.y) + "\n" : "";
        return s + "width=" + std::to_string(r.width) + "\nheight=" + std::to_string(r.height) +
               "\n";
    };
    const Case cases[] = {
        // A size only, as every run on Wayland saves it: centred, not at the work area's corner.
        {"size-only", at({0, 0, 900, 600}, false), centred(900, 600)},
        // 128 px of 1280 on the screen: brought wholly on it.
        {"off-screen", at({last.right() - 128, last.y + 40, 1280, 600}),
         onScreen(Rect{last.right() - 1280, last.y + 40, 1280, 600})},
        // On a monitor that is gone.
        {"monitor-gone", at({kMonitorWidth * desktop.monitorCount() + 200, w.y + 100, 900, 600}),
         centred(900, 600)},
        // The panel, as earlier versions saved it when the app ended collapsed.
        {"earlier-panel", at({area.right() - kPanelWidth, area.y, kPanelWidth, area.height}),
         std::nullopt},
    };
    int loads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[QuovanHubWindow]\n" << c.saved;
        auto app = start(c.name);
        const Seen shown = waitForWindow(c.name + "-shown", ++loads);
        ASSERT_TRUE(shown.window && shown.page);
        note(c.name, shown.window);
        const Rect window = *shown.window;
        if (c.opens) {
            EXPECT_TRUE(positionsKept() ? sameFrame(window, *c.opens) : sameSize(window, *c.opens))
                << describe(window) << " instead of " << describe(c.opens);
        } else {
            EXPECT_NEAR(shown.page->width, std::min(pageWidth, work.width), kSlack);
            EXPECT_NEAR(shown.page->height,
                        std::min(pageHeight, work.height - (shown.page->y - window.y)), kSlack);
        }
        if (desktop.honoursPlacement()) {
            EXPECT_TRUE(work.contains(window) || lastWork.contains(window))
                << describe(window) << " is not within a work area";
        }
        std::this_thread::sleep_for(800ms);  // the frame is written once moves settle
        EXPECT_EQ(app->quit(), 0);
        EXPECT_TRUE(waitForNoPage(c.name + "-quit"));
        // What is saved is the window's real place (X11), never a made-up one.
        const std::string frames = readFile(file);
        const auto x = frames.find("\nx=");
        if (positionsKept()) {
            EXPECT_TRUE(x != std::string::npos &&
                        near(int(std::lround(std::atof(frames.c_str() + x + 3) * desktop.scale())),
                             window.x))
                << "the window was at " << describe(window) << "\n"
                << frames;
        } else if (!desktop.x11() && desktop.name() != "mutter") {
            // (on GNOME the app goes through XWayland, where positions are known)
            EXPECT_EQ(x, std::string::npos) << frames;
        }
    }
}

// Two monitors side by side: the panel goes to the monitor that holds most of the window, and
// a window saved on the second monitor opens there.
TEST_F(WindowTest, CollapseUsesTheMonitorHoldingMostOfTheWindow) {
    if (desktop.monitorCount() < 2) GTEST_SKIP() << "one monitor";
    if (!desktop.honoursPlacement()) GTEST_SKIP() << "sway places the app's X11 window itself";
    const Rect second = desktop.workArea(1);
    auto app = start();
    const Seen shown = waitForWindow("shown");
    ASSERT_TRUE(shown.window);
    const Rect window = *shown.window;

    struct Case {
        std::string name;
        int x;         // where the window's left edge goes, in the screenshots' pixels
        Rect panelOn;  // the work area the panel must stand in
    };
    const int boundary = desktop.monitor(1).x;
    const Case cases[] = {
        // A third on the first monitor, two thirds on the second.
        {"mostly-on-the-second", boundary - window.width / 3, second},
        // Two thirds on the first, a third on the second (the one last entered).
        {"mostly-on-the-first", boundary - window.width * 2 / 3, work},
        {"on-the-second", second.x + (second.width - window.width) / 2, second},
    };
    // Where the app goes through X11 (on GNOME by its own choice), it takes its place back.
    const bool placeKept = desktop.x11() || desktop.name() == "mutter";
    Rect now = window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen moved;
        if (!moveVisibleTo(now, c.x, now.y, &moved)) {
            GTEST_SKIP() << "the desktop places the app's windows itself (Wayland)";
        }
        ASSERT_TRUE(moved.window);
        now = *moved.window;
        std::this_thread::sleep_for(800ms);  // the app looks at its frame once moves settle
        ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
        Seen panel;
        EXPECT_TRUE(waitForScreen(
            c.name + "-panel", [&](const Seen& s) { return isPanel(s, c.panelOn); }, 15s, &panel))
            << "panel at " << describe(panel.window) << ", wanted at the right of "
            << describe(c.panelOn);
        note(c.name + " panel", panel.window);
        ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
        Seen back;
        EXPECT_TRUE(waitForScreen(
            c.name + "-expanded",
            [&](const Seen& s) {
                return s.window &&
                       (placeKept ? sameFrame(*s.window, now) : sameSize(*s.window, now));
            },
            15s, &back))
            << "expanded to " << describe(back.window) << ", was " << describe(moved.window);
        // Where the compositor places it again, the next move starts from there.
        if (back.window) now = *back.window;
    }
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(app->quit(), 0);
    EXPECT_TRUE(waitForNoPage("quit"));

    // It stood on the second monitor when it quit: it opens there again.
    auto again = start("again");
    const Seen reopened = waitForWindow("reopened", 2);
    ASSERT_TRUE(reopened.window);
    EXPECT_TRUE(second.contains(*reopened.window))
        << describe(reopened.window) << " is not on the second monitor " << describe(second);
    EXPECT_EQ(again->quit(), 0);
}

// GTK forgets where a hidden window stood: closed or hidden, the window comes back at the frame
// it had (its size, where the desktop does not tell positions), not centred again.
TEST_F(WindowTest, AClosedOrHiddenWindowComesBackWhereItWas) {
    auto app = start();
    const Seen shown = waitForWindow("shown");
    ASSERT_TRUE(shown.window);
    if (desktop.x11()) {
        ASSERT_NO_FATAL_FAILURE(moveToTheTopLeft(*shown.window));
    }
    std::this_thread::sleep_for(800ms);  // the app looks at its frame once moves settle
    const Seen before = waitForWindow("placed");
    ASSERT_TRUE(before.window);

    struct Case {
        std::string name;
        std::string action;  // the menu's: performClose (Ctrl+W, the close button) or hide
        bool secondLaunch;   // else the status item
    };
    const Case cases[] = {
        {"close-status-item", "performClose", false},
        {"hide-status-item", "hide", false},
        {"close-second-launch", "performClose", true},
        {"hide-second-launch", "hide", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(desktop.activateAction(c.action));
        ASSERT_TRUE(waitForNoPage(c.name + "-away"));
        if (c.secondLaunch) {
            AppRun second(home, hub, "second", desktop.backendEnvironment());
            EXPECT_EQ(second.process().waitExit(15s), 0) << "the second launch did not hand over";
        } else {
            clickStatusItem(app->process().pid());
        }
        Seen back;
        EXPECT_TRUE(waitForScreen(
            c.name + "-back",
            [&](const Seen& s) {
                if (!s.window) return false;
                // sway lays out an XWayland window again each time it maps (it came back tiled,
                // whatever the app asked for): there only its return is the app's to make.
                if (desktop.x11() && !desktop.honoursPlacement()) return true;
                return positionsKept() ? sameFrame(*s.window, *before.window)
                                       : sameSize(*s.window, *before.window);
            },
            15s, &back))
            << describe(back.window) << " instead of " << describe(before.window);
    }
    EXPECT_EQ(app->quit(), 0);
}

// Where no status area shows the item, the narrow panel out of sight leaves the app in reach: a
// layer surface cannot be minimized (it would only go away), so the full window goes to the
// taskbar instead, or stays on screen where there is no minimized state (sway), and a second
// start brings it back. Both ways there: the panel hidden to a status area that then goes, and
// the panel closed once none is left. (Where the panel is the main window itself, on X11:
// sight_e2e_test.)
TEST_F(WindowTest, ThePanelOutOfSightWithoutAStatusAreaLeavesTheFullWindowInReach) {
    if (desktop.x11() || (desktop.name() != "kwin" && desktop.name() != "sway")) {
        GTEST_SKIP() << "no layer-shell panel here";
    }
    if (desktop.scale() != 1 || desktop.monitorCount() != 1) {
        GTEST_SKIP() << "the same at every scale and monitor count: once is enough";
    }
    // The status area: sway's bar holds a tray (the stand-in finds the name taken), elsewhere the
    // stand-in shows the item.
    struct TrayBack {
        DesktopSession& desktop;
        ~TrayBack() { desktop.setTray(true); }
    } trayBack{desktop};
    const auto statusAreaGoes = [&] {
        if (!desktop.setTray(false)) statusArea.stop(SIGTERM);
    };
    auto app = start();
    const Seen full = waitForWindow("shown");
    ASSERT_TRUE(full.window);
    const auto fullAgain = [&](const Seen& s) {
        return s.window && sameSize(*s.window, *full.window);
    };
    const auto collapse = [&](const std::string& step) {
        ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
        Seen panel;
        ASSERT_TRUE(waitForScreen(
            step, [&](const Seen& s) { return isPanel(s); }, 15s, &panel))
            << "panel at " << describe(panel.window);
    };
    // KWin minimizes; sway has no minimized state.
    const bool minimizes = desktop.name() == "kwin";
    const auto expectFullWindowInReach = [&](const std::string& step) {
        if (!minimizes) {
            Seen seen;
            EXPECT_TRUE(waitForScreen(step, fullAgain, 15s, &seen))
                << "the full window is not on screen: " << describe(seen.window);
            return;
        }
        ASSERT_TRUE(waitForNoPage(step + "-minimized"));
        // (KWin may take a moment to list a window it just minimized)
        Seen back;
        EXPECT_TRUE(waitUntil(
            [&] {
                EXPECT_TRUE(desktop.restoreFromTaskbar());
                return waitForScreen(step + "-from-the-taskbar", fullAgain, 3s, &back);
            },
            20s))
            << "nothing came back from the taskbar; last seen " << describe(back.window);
    };

    // Hidden as the panel to the status area, which then goes.
    ASSERT_NO_FATAL_FAILURE(collapse("panel"));
    ASSERT_TRUE(desktop.activateAction("performClose"));
    ASSERT_TRUE(waitForNoPage("hidden"));
    statusAreaGoes();
    expectFullWindowInReach("status-area-gone");

    // Closed as the panel with no status area left.
    ASSERT_NO_FATAL_FAILURE(collapse("panel-again"));
    ASSERT_TRUE(desktop.activateAction("performClose"));
    expectFullWindowInReach("closed");

    // Closed again as the full window, a second start hands over and shows it.
    ASSERT_TRUE(desktop.activateAction("performClose"));
    if (minimizes) {
        ASSERT_TRUE(waitForNoPage("minimized-again"));
    }
    AppRun second(home, hub, "second", desktop.backendEnvironment());
    EXPECT_EQ(second.process().waitExit(15s), 0) << "the second start did not hand over";
    // KWin un-minimizes a window only with a token of the user's input, which a headless session
    // lacks (see ReopeningBringsTheWindowInFrontOfAnotherOne): there it stays in the taskbar.
    if (minimizes && !waitForScreen("second-start", fullAgain, 5s)) {
        EXPECT_TRUE(desktop.restoreFromTaskbar());
    }
    EXPECT_TRUE(waitForScreen("second-start", fullAgain, 15s));
    EXPECT_EQ(app->quit(), 0);
}

TEST_F(WindowTest, ReopeningBringsTheWindowInFrontOfAnotherOne) {
    auto app = start();
    ASSERT_TRUE(waitForWindow("shown").window);

    struct Case {
        std::string name;
        bool closeFirst;  // performClose before bringing it back
        std::function<void()> reopen;
    };
    const Case cases[] = {
        {"second-launch", false,
         [&] {
             AppRun second(home, hub, "second", desktop.backendEnvironment());
             EXPECT_EQ(second.process().waitExit(15s), 0) << "the second launch did not hand over";
         }},
        {"status-item", true, [&] { clickStatusItem(app->process().pid()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OtherWindow other(desktop.backend(), dir.path());
        Seen covered;
        ASSERT_TRUE(waitForScreen(
            c.name + "-covered",
            [](const Seen& s) {
                return s.image && otherWindowPixels(*s.image) > 200000 &&
                       !(s.page && pageFullyVisible(*s.image, *s.page));
            },
            15s, &covered))
            << "the other window did not come over ours";
        if (c.closeFirst) {
            ASSERT_TRUE(desktop.activateAction("performClose"));
            ASSERT_TRUE(waitForNoPage(c.name + "-closed"));
        }
        c.reopen();
        // Here only a token of the user's own input (a launcher's, a tray's) lets the window
        // come in front, and a headless session has none: the hand-over and the page are checked.
        if (!desktop.raisesOnRequest()) continue;
        Seen front;
        EXPECT_TRUE(waitForScreen(
            c.name + "-front",
            [](const Seen& s) { return s.page && pageFullyVisible(*s.image, *s.page); }, 15s,
            &front))
            << "our window did not come in front: page " << describe(front.page);
    }
    EXPECT_EQ(hub.requests("/").size(), 1u);  // the same page all along
    EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace quovan::test::desktop
