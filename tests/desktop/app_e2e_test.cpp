// The desktop face end to end: the real test executable on the local hub, under the private X
// display and session bus that scripts/with-display.sh provides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "base/settings.h"
#include "desktop/desktop_fixture.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

TEST_F(DesktopTest, OpensTheHubCentredWithItsUserAgent) {
    AppRun app(home, hub);
    const auto window = waitForWindow();
    ASSERT_FALSE(window.empty());

    const auto pages = hub.requests("/");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front()["userAgent"], std::string(USER_AGENT));

    const auto g = geometryOf(window);
    ASSERT_TRUE(g);
    const int border = borderOf(*g);
    EXPECT_GE(border, 0);
    EXPECT_LE(border, 40);
    // Centred on the 1440 by 900 screen.
    EXPECT_NEAR(g->x + g->width / 2, 720, 2);
    EXPECT_NEAR(g->y + g->height / 2, 450, 2);
    EXPECT_GT(g->height - 2 * border, kPageHeight);  // the header bar sits above the page

    std::this_thread::sleep_for(500ms);  // let the page paint
    screenshot("desktop-hub.png");
    EXPECT_EQ(app.quit(), 0);
}

// The last LauncherEntry.Update that dbus-monitor saw, as text.
std::string lastLauncherUpdate(const fs::path& monitorLog) {
    const std::string text = readFile(monitorLog);
    const auto at = text.rfind("member=Update");
    if (at == std::string::npos) return {};
    const auto next = text.find("\nsignal ", at);
    return text.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

TEST_F(DesktopTest, UnreadCountReachesTheStatusItemAndTheLauncherWithinOnePoll) {
    const fs::path monitorLog = dir.path() / "monitor.log";
    Background monitor("/usr/bin/dbus-monitor",
                       {"--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'",
                        "type='signal',interface='org.kde.StatusNotifierItem'"},
                       {}, monitorLog);
    AppRun app(home, hub);
    ASSERT_FALSE(waitForWindow().empty());
    EXPECT_EQ(statusItemProperty(app.process().pid(), "Title"), "Quovan Hub");

    struct Case {
        std::string attribute, title, count, visible;
    };
    const Case cases[] = {
        {"7", "Quovan Hub 7", "int64 7", "boolean true"},
        {"1500", "Quovan Hub 1500", "int64 1500", "boolean true"},
        {"", "Quovan Hub", "int64 0", "boolean false"},
        {"-2", "Quovan Hub", "int64 0", "boolean false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("data-unread=\"" + c.attribute + "\"");
        hub.setUnread(c.attribute);
        EXPECT_TRUE(waitUntil(
            [&] { return statusItemProperty(app.process().pid(), "Title") == c.title; }, kOnePoll));
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto update = lastLauncherUpdate(monitorLog);
                return update.find("\"application://app.quovan.Hub.desktop\"") !=
                           std::string::npos &&
                       update.find(c.count) != std::string::npos &&
                       update.find(c.visible) != std::string::npos;
            },
            2s))
            << lastLauncherUpdate(monitorLog);
    }

    // A count that stays as it is wakes neither the tray nor the docks again...
    const auto signalsSent = [&] {
        const std::string text = readFile(monitorLog);
        int n = 0;
        for (auto at = text.find("member="); at != std::string::npos;
             at = text.find("member=", at + 1)) {
            ++n;
        }
        return n;
    };
    const int sent = signalsSent();
    std::this_thread::sleep_for(kOnePoll);
    EXPECT_EQ(signalsSent(), sent) << readFile(monitorLog);
    // ...and a dock that starts now asks for the badge.
    hub.setUnread("4");
    ASSERT_TRUE(waitUntil(
        [&] { return statusItemProperty(app.process().pid(), "Title") == "Quovan Hub 4"; },
        kOnePoll));
    const auto query = run("/usr/bin/gdbus",
                           {"call", "--session", "--dest", "app.quovan.Hub", "--object-path",
                            // the MD5 of "application://app.quovan.Hub.desktop"
                            "/com/canonical/unity/launcherentry/7cf8b421f8c51766701afb322742d267",
                            "--method", "com.canonical.Unity.LauncherEntry.Query"});
    EXPECT_EQ(query.out,
              "('application://app.quovan.Hub.desktop', {'count': <int64 4>, 'count-visible': "
              "<true>})\n");
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(DesktopTest, CtrlShiftKTurnsTheWindowIntoThePanelAndBack) {
    AppRun app(home, hub);
    const auto [window, full] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(full);
    const auto [screenWidth, screenHeight] = screenSize();
    ASSERT_GT(screenWidth, kPanelWidth);

    xdotool({"key", "--clearmodifiers", "ctrl+shift+k"});
    // The whole window stands at the right edge, over the work area's height (the test display
    // has no panels, so that is the screen's).
    Geometry panel;
    const bool collapsed = waitForFrame(
        window,
        [&](const Geometry& g) {
            return std::abs(g.width - kPanelWidth) <= 2 &&
                   std::abs(g.x + g.width - screenWidth) <= 2 && std::abs(g.y) <= 2 &&
                   std::abs(g.height - screenHeight) <= 2;
        },
        10s, &panel);
    EXPECT_TRUE(collapsed) << "panel at " << panel.x << "," << panel.y << " " << panel.width << "x"
                           << panel.height;
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("collapsed") == 1; }, 5s));
    std::this_thread::sleep_for(700ms);  // let the page lay itself out in the panel
    screenshot("desktop-panel.png");

    xdotool({"key", "--clearmodifiers", "ctrl+shift+k"});
    EXPECT_TRUE(waitForFrame(
        window, [&](const Geometry& g) { return sameFrame(g, *full); }, 10s));
    // Expanding sends nothing to the page.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(hub.eventCount("collapsed"), 1);
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(DesktopTest, CookiesAndTheFrameSurviveARestart) {
    Geometry moved;
    std::string session;
    {
        AppRun first(home, hub, "first");
        const auto window = waitForWindow();
        ASSERT_FALSE(window.empty());
        session = sessionCookie(hub);
        ASSERT_FALSE(session.empty());
        // Somewhere fully on the screen: the window manager keeps new windows inside it.
        xdotool({"windowmove", "--sync", window, "30", "8"});
        ASSERT_TRUE(waitForFrame(
            window,
            [](const Geometry& g) { return std::abs(g.x - 30) <= 2 && std::abs(g.y - 8) <= 2; }, 5s,
            &moved));
        std::this_thread::sleep_for(600ms);  // the frame is written once moves settle
        EXPECT_EQ(first.quit(), 0);
    }
    EXPECT_TRUE(waitUntil([] { return findWindows(false).empty(); }, 5s));

    const auto loadsBefore = hub.requests("/").size();
    AppRun second(home, hub, "second");
    const auto window = waitForWindow(2);
    ASSERT_FALSE(window.empty());
    const auto pages = hub.requests("/");
    ASSERT_GT(pages.size(), loadsBefore);
    EXPECT_EQ(pages.back()["cookie"], session);
    // The window maps first and then takes its saved frame, once the window manager has
    // answered; the frame it comes to rest at is the one that counts.
    Geometry g;
    EXPECT_TRUE(waitForFrame(
        window, [&](const Geometry& at) { return sameFrame(at, moved); }, 5s, &g))
        << g.x << "," << g.y << " " << g.width << "x" << g.height << "\n"
        << readFile(home / "state/quovan-hub/window-frames.ini");
    EXPECT_EQ(second.quit(), 0);
}

// Earlier versions kept WebKit's data in ~/.local/share/quovan-hub/web, inside the folder whose
// scripts --run starts. The app moves it out once, at start, and the sign-in survives the move.
TEST_F(DesktopTest, TheWebDataLeavesTheScriptFolderWithTheSignIn) {
    // The default folders, as a user has them: XDG_DATA_HOME unset.
    const std::map<std::string, std::string> defaults{{"XDG_DATA_HOME", ""}};
    const fs::path scripts = home / ".local/share/quovan-hub";
    const fs::path oldData = scripts / "web";
    const fs::path newData = home / ".local/share/quovan-hub-web";
    test::writeFile(scripts / "sync.sh", "exit 0\n");
    std::string session;
    {
        AppRun first(home, hub, "first", defaults);
        ASSERT_FALSE(waitForWindow().empty());
        session = sessionCookie(hub);
        ASSERT_FALSE(session.empty());
        const auto helpers = descendantsOf(first.process().pid());
        EXPECT_EQ(first.quit(), 0);
        // WebKit's network process may still write the data a moment after the app ended.
        EXPECT_TRUE(waitUntil(
            [&] { return std::none_of(helpers.begin(), helpers.end(), isRunning); }, 10s));
    }
    // Where WebKit wrote the cookie, laid out as an earlier version left it.
    ASSERT_TRUE(fs::exists(newData / "cookies.sqlite"));
    fs::rename(newData, oldData);

    const auto loadsBefore = hub.requests("/").size();
    {
        AppRun second(home, hub, "second", defaults);
        ASSERT_FALSE(waitForWindow(2).empty());
        const auto pages = hub.requests("/");
        ASSERT_GT(pages.size(), loadsBefore);
        EXPECT_EQ(pages.back()["cookie"], session) << "the sign-in did not survive the move";
        EXPECT_FALSE(fs::exists(oldData));
        EXPECT_TRUE(fs::exists(newData / "cookies.sqlite"));
        // The sign-in's cookies are the user's alone, also where the moved folder was open.
        EXPECT_EQ(fs::status(newData).permissions(), fs::perms::owner_all);
        EXPECT_EQ(second.quit(), 0);
        // Nothing the app wrote in either run is left among the scripts.
        std::vector<std::string> left;
        for (const auto& entry :
             fs::recursive_directory_iterator(home / ".local/share/quovan-hub")) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"sync.sh"});
        EXPECT_FALSE(fs::exists(home / ".config/quovan-hub"));
        EXPECT_EQ(readFile(second.output()).find("web data"), std::string::npos)
            << readFile(second.output());
    }

    // A script in the new place is not one of the hub's own, while the scripts' folder still is.
    test::writeFile(newData / "x.sh", "exit 0\n");
    const RunOptions asUser{.env = {{"HOME", home.string()}}};
    const auto refused = run(QUOVAN_EXE, {"--run", "/bin/sh", (newData / "x.sh").string()}, asUser);
    EXPECT_EQ(refused.status, 64);
    EXPECT_NE(refused.err.find("runs only the hub's own scripts"), std::string::npos);
    EXPECT_EQ(run(QUOVAN_EXE, {"--run", "/bin/sh", (scripts / "sync.sh").string()}, asUser).status,
              0);
}

// The session's end, Ctrl+C in the terminal and the terminal closing end the app as Quit does:
// status 0, and the frame it was moved to a moment before is written (sooner than the save that
// follows a move once it settles).
TEST_F(DesktopTest, EndingSignalsQuitAsQuitDoesAndKeepTheFrame) {
    struct Case {
        int signal;
        const char* name;
        int x, y;
    };
    const Case cases[] = {
        {SIGHUP, "SIGHUP", 40, 12},
        {SIGINT, "SIGINT", 60, 24},
        {SIGTERM, "SIGTERM", 80, 36},
    };
    int loads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path caseHome = home / c.name;
        AppRun app(caseHome, hub, c.name);
        const auto window = waitForWindow(++loads);
        ASSERT_FALSE(window.empty());
        xdotool({"windowmove", "--sync", window, std::to_string(c.x), std::to_string(c.y)});
        Geometry moved;
        ASSERT_TRUE(waitForFrame(
            window,
            [&](const Geometry& g) { return std::abs(g.x - c.x) <= 2 && std::abs(g.y - c.y) <= 2; },
            5s, &moved));
        EXPECT_EQ(app.process().stop(c.signal), 0);

        const std::string saved = readFile(caseHome / "state/quovan-hub/window-frames.ini");
        const auto number = [&](const std::string& key) {
            const auto at = saved.find("\n" + key + "=");
            return at == std::string::npos ? -1.0 : std::atof(saved.c_str() + at + key.size() + 2);
        };
        EXPECT_NEAR(number("x"), moved.x, 2) << saved;
        EXPECT_NEAR(number("y"), moved.y, 2) << saved;
        EXPECT_TRUE(waitUntil([] { return findWindows(false).empty(); }, 5s));
    }
}

TEST_F(DesktopTest, ClosingHidesAndTheStatusItemOrASecondLaunchBringsTheWindowBack) {
    AppRun app(home, hub);
    const auto window = waitForWindow();
    ASSERT_FALSE(window.empty());
    xdotool({"windowactivate", "--sync", window});
    // Ctrl+R reloads the page (a second request for it).
    xdotool({"key", "--clearmodifiers", "ctrl+r"});
    EXPECT_TRUE(waitUntil([&] { return hub.requests("/").size() == 2; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("loaded") == 2; }, 10s));

    // Close, hide and minimise each take the window away; the status item brings it back.
    for (const char* keys : {"ctrl+w", "ctrl+h", "ctrl+m"}) {
        SCOPED_TRACE(keys);
        xdotool({"windowactivate", "--sync", window});
        xdotool({"key", "--clearmodifiers", keys});
        EXPECT_TRUE(waitUntil([] { return findWindows().empty(); }, 5s));
        EXPECT_TRUE(app.process().running());
        clickStatusItem(app.process().pid());
        EXPECT_TRUE(
            waitUntil([&] { return findWindows() == std::vector<std::string>{window}; }, 5s));
    }

    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(waitUntil([] { return findWindows().empty(); }, 5s));
    // The second launch hands over to the first and ends.
    AppRun second(home, hub, "second");
    EXPECT_EQ(second.process().waitExit(15s), 0);
    EXPECT_TRUE(waitUntil([&] { return findWindows() == std::vector<std::string>{window}; }, 5s));
    EXPECT_EQ(hub.requests("/").size(), 2u);  // the same page all along, not a new load

    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+q"});
    EXPECT_EQ(app.process().waitExit(10s), 0);
}

TEST_F(DesktopTest, TheStatusItemTogglesThePanelWhenTheWindowIsInFront) {
    AppRun app(home, hub);
    const auto [window, full] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(full);

    clickStatusItem(app.process().pid());
    EXPECT_TRUE(waitForFrame(
        window, [](const Geometry& g) { return std::abs(g.width - kPanelWidth) <= 2; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("collapsed") == 1; }, 5s));
    // The panel in front, as the user sees it before clicking again: a click while it is not
    // would only bring it forward.
    EXPECT_TRUE(waitUntil(
        [&] { return xdotool({"getactivewindow"}).find(window) != std::string::npos; }, 5s));
    // The window manager says so a moment before the app has heard it (its focus event waits
    // behind a busy main loop, as under the sanitizers on a loaded machine), and a click in that
    // moment only brings the panel forward, as it should: click again while the panel stays.
    for (int click = 0; click < 3; ++click) {
        clickStatusItem(app.process().pid());
        if (waitForFrame(
                window, [&](const Geometry& g) { return std::abs(g.width - full->width) <= 2; },
                4s)) {
            break;
        }
    }
    EXPECT_TRUE(waitForFrame(
        window,
        [&](const Geometry& g) {
            return std::abs(g.width - full->width) <= 2 && std::abs(g.x - full->x) <= 2;
        },
        10s));
    EXPECT_EQ(app.quit(), 0);
}

}  // namespace
}  // namespace quovan::test::desktop
