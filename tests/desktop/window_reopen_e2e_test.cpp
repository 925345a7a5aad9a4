// The window suite's closing and reopening: a window closed or hidden, the panel out of sight
// without a status area, and a second start in front of another window (fixture:
// window_fixture.h). Run inside scripts/desktops/session.sh, as window_e2e_test.cpp.

#include "desktop/window_fixture.h"

namespace quovan::test::desktop {
namespace {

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
// start brings it back. Both ways, and for a status area that went and one never there: the
// panel hidden to a status area that then goes, the panel closed once none is there, the full
// window closed. KWin's X11 session too, where the panel is the main window kept above. (On
// other X11 window managers: sight_e2e_test.)
TEST_F(WindowTest, ThePanelOutOfSightWithoutAStatusAreaLeavesTheFullWindowInReach) {
    if (desktop.name() != "kwin" && (desktop.x11() || desktop.name() != "sway")) {
        GTEST_SKIP() << "sway's and KWin's sessions: X11 window managers in sight_e2e_test";
    }
    if (desktop.scale() != 1 || desktop.monitorCount() != 1) {
        GTEST_SKIP() << "the same at every scale and monitor count: once is enough";
    }
    // The status area: sway's bar holds a tray (the stand-in finds the name taken), elsewhere the
    // stand-in shows the item. It goes as a tray turned off does: its host unregisters and the
    // watcher leaves the bus at once, so what the app asks about the host's going finds nobody.
    struct TrayBack {
        DesktopSession& desktop;
        ~TrayBack() { desktop.setTray(true); }
    } trayBack{desktop};
    const auto statusAreaGoes = [&] {
        if (desktop.setTray(false)) return;
        ::kill(statusArea.pid(), SIGHUP);
        ASSERT_TRUE(waitUntil(
            [&] { return !recordsWith(dir.path() / "watcher.jsonl", "left").empty(); }, 10s));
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

    // First with a status area that goes, then (it is gone for good) with none from the start.
    for (const bool statusAreaFirst : {true, false}) {
        const std::string name = statusAreaFirst ? "gone" : "never";
        SCOPED_TRACE(name);
        auto app = start(name);
        const Seen full = waitForWindow(name + "-shown");
        ASSERT_TRUE(full.window);
        const auto fullAgain = [&](const Seen& s) {
            return s.window && sameSize(*s.window, *full.window);
        };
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

        if (statusAreaFirst) {
            // Hidden as the panel to the status area, which then goes.
            ASSERT_NO_FATAL_FAILURE(collapse(name + "-panel"));
            ASSERT_TRUE(desktop.activateAction("performClose"));
            ASSERT_TRUE(waitForNoPage(name + "-hidden"));
            ASSERT_NO_FATAL_FAILURE(statusAreaGoes());
            expectFullWindowInReach(name + "-status-area-gone");
        }

        // Closed as the panel with no status area.
        ASSERT_NO_FATAL_FAILURE(collapse(name + "-panel-closed"));
        ASSERT_TRUE(desktop.activateAction("performClose"));
        expectFullWindowInReach(name + "-closed");

        // Closed again as the full window, a second start hands over and shows it.
        ASSERT_TRUE(desktop.activateAction("performClose"));
        if (minimizes) {
            ASSERT_TRUE(waitForNoPage(name + "-minimized-again"));
        }
        AppRun second(home, hub, name + "-second", desktop.backendEnvironment());
        EXPECT_EQ(second.process().waitExit(15s), 0) << "the second start did not hand over";
        // KWin un-minimizes a window only with a token of the user's input, which a headless
        // session lacks (see ReopeningBringsTheWindowInFrontOfAnotherOne): there it stays in the
        // taskbar.
        if (minimizes && !waitForScreen(name + "-second-start", fullAgain, 5s)) {
            EXPECT_TRUE(desktop.restoreFromTaskbar());
        }
        EXPECT_TRUE(waitForScreen(name + "-second-start", fullAgain, 15s));
        EXPECT_EQ(app->quit(), 0);
    }
}

// On KWin and sway under Wayland a window comes in front only for a token of the user's act: the
// launcher and the tray get one from the compositor for the click in their own window, as theirs
// do, and hand it over (XDG_ACTIVATION_TOKEN, ProvideXdgActivationToken). sway takes it as the
// user set it: here as `focus_on_window_activation smart` has it (its own default only marks the
// window urgent: window_activation_e2e_test).
TEST_F(WindowTest, ReopeningBringsTheWindowInFrontOfAnotherOne) {
    const bool tokens = desktop.makesActivationTokens();
    struct PolicyBack {
        DesktopSession& desktop;
        ~PolicyBack() { desktop.setActivationPolicy("urgent"); }
    } policyBack{desktop};
    if (tokens && desktop.name() == "sway") {
        ASSERT_TRUE(desktop.setActivationPolicy("smart"));
    }
    auto app = start();
    ASSERT_TRUE(waitForWindow("shown").window);

    // The compositor's token of a click in a window of the launcher's or the tray's.
    const auto userToken = [&](const std::string& who) -> std::optional<std::string> {
        if (!tokens) return std::nullopt;
        auto made = std::make_shared<CompositorToken>(who, "app.quovan.Hub");
        EXPECT_TRUE(made->token()) << made->error();
        heldTokens.push_back(made);  // its window stays until the window came in front
        return made->token();
    };
    struct Case {
        std::string name;
        bool closeFirst;  // performClose before bringing it back
        std::function<void()> reopen;
    };
    std::vector<Case> cases = {
        {"second-launch", false,
         [&] {
             std::map<std::string, std::string> env = desktop.backendEnvironment();
             if (const auto token = userToken("Launcher")) env["XDG_ACTIVATION_TOKEN"] = *token;
             AppRun second(home, hub, "second", env);
             EXPECT_EQ(second.process().waitExit(15s), 0) << "the second launch did not hand over";
         }},
        {"status-item", true, [&] { clickStatusItem(app->process().pid(), userToken("Tray")); }},
    };
    // A window shown again takes the keyboard on every desktop; one still on screen behind the
    // other needs the tray's token there.
    if (tokens) {
        cases.push_back({"status-item-behind", false,
                         [&] { clickStatusItem(app->process().pid(), userToken("Tray")); }});
    }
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
        // Elsewhere only a token of the user's own input lets the window come in front, which
        // no program of this headless session hands over: the hand-over and the page are checked.
        if (!desktop.raisesOnRequest() && !tokens) continue;
        if (tokens) {
            EXPECT_TRUE(waitUntil([&] { return desktop.focusedWindow() == "Quovan Hub"; }, 15s))
                << "the keyboard is with " << desktop.focusedWindow().value_or("nobody");
        }
        // sway 1.7 gives an activated window the keyboard, but raises a floating one only for the
        // user's click on it or a focus command: a window that was on screen stays under the
        // other floating one (one shown again comes on top, as every new one).
        if (tokens && desktop.name() == "sway" && !c.closeFirst) continue;
        Seen front;
        EXPECT_TRUE(waitForScreen(
            c.name + "-front",
            [](const Seen& s) { return s.page && pageFullyVisible(*s.image, *s.page); }, 15s,
            &front))
            << "our window did not come in front: page " << describe(front.page);
        heldTokens.clear();
    }
    EXPECT_EQ(hub.requests("/").size(), 1u);  // the same page all along
    EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace quovan::test::desktop
