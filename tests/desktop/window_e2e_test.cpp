// The app's window and panel on the desktops people use, measured on what the user sees: every
// frame here comes from a screenshot (the page's magenta edge and the header bar above it), never
// from what the app asked the window system for. Run inside scripts/desktops/session.sh; the
// desktop and the app's backend come from QUOVAN_DESKTOP and QUOVAN_APP_BACKEND.

#include "desktop/window_fixture.h"

namespace quovan::test::desktop {
namespace {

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
}  // namespace
}  // namespace quovan::test::desktop
