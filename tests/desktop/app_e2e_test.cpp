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

#include "desktop/desktop_support.h"
#include "base/settings.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

// One unread poll is 5 seconds; allow for the page's own refresh and a slow machine.
constexpr auto kOnePoll = 7s;

// The width of the window's own border around the content (client-side decorations).
int borderOf(const Geometry& full) {
    return (full.width - kPageWidth) / 2;
}

// The display's width and height.
std::pair<int, int> screenSize() {
    std::istringstream size(xdotool({"getdisplaygeometry"}));
    int width = 0, height = 0;
    size >> width >> height;
    return {width, height};
}

// Moves the pointer to a point of the screen and waits until it is there.
void moveMouseTo(int x, int y) {
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

// Polls the window's frame until `fits` accepts it; `seen` keeps the frame read last.
bool waitForFrame(const std::string& window, const std::function<bool(const Geometry&)>& fits,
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

// Two frames that agree within the 2 pixels a window manager may round by.
// The session cookie the hub set with the first page, as later requests carry it; empty when
// none came within 10 s.
std::string sessionCookie(const Hub& hub) {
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

bool sameFrame(const Geometry& a, const Geometry& b) {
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

// Where the page's title strip is on screen: its top 40 points, below the header bar.
struct Strip {
    int left = 0;
    int top = 0;
};

Strip stripOf(const Geometry& window) {
    const int border = borderOf(window);
    return {window.x + border, window.y + window.height - border - kPageHeight};
}

// Presses at `from`, drags by 100, 80 in small steps and lets go: whether the window followed.
bool dragMoves(const std::string& window, const Geometry& before, Strip from) {
    moveMouseTo(from.left, from.top);
    xdotool({"mousedown", "1"});
    for (int step = 0; step < 10; ++step) {
        xdotool({"mousemove_relative", "--", "10", "8"});
        std::this_thread::sleep_for(30ms);
    }
    xdotool({"mouseup", "1"});
    return waitForFrame(
        window,
        [&](const Geometry& g) {
            return std::abs(g.x - before.x - 100) <= 4 && std::abs(g.y - before.y - 80) <= 4;
        },
        5s);
}

TEST_F(DesktopTest, APressInAHoleOfTheBarReachesThePage) {
    AppRun app(home, hub);
    const auto [window, before] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(before);
    const Strip strip = stripOf(*before);

    // The page's button at x 200 to 320 of the strip.
    moveMouseTo(strip.left + 260, strip.top + 20);
    xdotool({"click", "1"});
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("hole-click") == 1; }, 5s));
    const auto after = geometryOf(window);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, before->x);
    EXPECT_EQ(after->y, before->y);
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(DesktopTest, APressAndDragOnTheBarMovesTheWindow) {
    AppRun app(home, hub);
    const auto [window, before] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(before);
    const Strip strip = stripOf(*before);

    EXPECT_TRUE(dragMoves(window, *before, {strip.left + 60, strip.top + 20}));
    EXPECT_EQ(app.quit(), 0);
}

// Rectangles may come from any corner (a negative width and height): the hole still keeps its
// button for the page and the bar still drags.
TEST_F(DesktopTest, RectanglesSentFromTheirFarCornerProtectAndDragAlike) {
    AppRun app(home, hub, "app", {{"QUOVAN_TEST_HUB", hub.url() + "?strips=reversed"}});
    const auto [window, before] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(before);
    const Strip strip = stripOf(*before);

    moveMouseTo(strip.left + 260, strip.top + 20);
    xdotool({"click", "1"});
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("hole-click") == 1; }, 5s));

    EXPECT_TRUE(dragMoves(window, *before, {strip.left + 60, strip.top + 20}));
    EXPECT_EQ(app.quit(), 0);
}

// The first press on the bar of an inactive window drags it; no click to activate it first.
TEST_F(DesktopTest, ThePressThatActivatesTheWindowAlsoDragsIt) {
    AppRun app(home, hub);
    const auto [window, before] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(before);
    // Another program's small window, active, away from the bar.
    Background other("/usr/bin/xmessage",
                     {"-geometry", "200x60+1230+830", "-title", "other", "other"}, {},
                     dir.path() / "other.out");
    std::string otherWindow;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::istringstream ids(
                xdotool({"search", "--sync", "--onlyvisible", "--name", "^other$"}));
            return static_cast<bool>(ids >> otherWindow);
        },
        10s));
    xdotool({"windowactivate", "--sync", otherWindow});
    ASSERT_TRUE(waitUntil(
        [&] { return xdotool({"getactivewindow"}).find(window) == std::string::npos; }, 5s));

    const Strip strip = stripOf(*before);
    EXPECT_TRUE(dragMoves(window, *before, {strip.left + 60, strip.top + 20}));
    EXPECT_EQ(app.quit(), 0);
}

// The desktop's default double-click choice on a title bar is to maximize; the second click of
// the pair must not start a second move.
TEST_F(DesktopTest, ADoubleClickOnTheBarZoomsTheWindowAndBack) {
    AppRun app(home, hub);
    const auto [window, before] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(before);
    const auto [screenWidth, screenHeight] = screenSize();

    auto doubleClickAt = [&](int x, int y) {
        moveMouseTo(x, y);
        xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    };
    const Strip strip = stripOf(*before);
    doubleClickAt(strip.left + 60, strip.top + 20);
    Geometry zoomed;
    EXPECT_TRUE(waitForFrame(
        window,
        [&](const Geometry& g) {
            return g.width >= screenWidth - 2 && g.height >= screenHeight - 2;
        },
        5s, &zoomed))
        << zoomed.width << "x" << zoomed.height;
    EXPECT_EQ(hub.eventCount("hole-click"), 0);

    // Maximized, the strip lies right below the header bar (give or take the border).
    const int border = borderOf(*before);
    const int header = before->height - 2 * border - kPageHeight;
    std::this_thread::sleep_for(300ms);
    doubleClickAt(zoomed.x + 60, zoomed.y + header + 20);
    EXPECT_TRUE(waitForFrame(
        window,
        [&](const Geometry& g) {
            return std::abs(g.width - before->width) <= 2 &&
                   std::abs(g.height - before->height) <= 2;
        },
        5s));
    EXPECT_EQ(app.quit(), 0);
}

// The edit shortcuts are the menu's, and reach the page's focused field through the web view.
TEST_F(DesktopTest, EditShortcutsActOnTheFocusedFieldOfThePage) {
    AppRun app(home, hub);
    const auto [window, g] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(g);
    // The page's note field: 300 by 28 at (24, 300) of the page.
    const Strip page = stripOf(*g);
    // A click right after the load may land before the page is laid out: click until focused.
    ASSERT_TRUE(waitUntil(
        [&] {
            moveMouseTo(page.left + 120, page.top + 314);
            xdotool({"click", "1"});
            return waitUntil([&] { return hub.eventCount("note-focus") > 0; }, 1s);
        },
        10s));
    xdotool({"type", "--delay", "60", "hello"});
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("note:hello") == 1; }, 5s));

    struct Step {
        const char* keys;
        const char* event;  // the note's value afterwards
        int times;          // how often that value has been seen by then
    };
    const Step steps[] = {
        {"ctrl+a", nullptr, 0},      {"ctrl+x", "note:", 1},
        {"ctrl+v", "note:hello", 2}, {"ctrl+v", "note:hellohello", 1},
        {"ctrl+z", "note:hello", 3}, {"ctrl+shift+z", "note:hellohello", 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        xdotool({"key", "--clearmodifiers", step.keys});
        if (step.event == nullptr) continue;
        EXPECT_TRUE(waitUntil([&] { return hub.eventCount(step.event) == step.times; }, 5s));
    }
    EXPECT_EQ(app.quit(), 0);
}

// Clicks at a point of the screen until the page reports `event` once more (a click right after
// the load may land before the page is laid out).
bool clickUntilSeen(const Hub& hub, int x, int y, const std::string& event) {
    const int before = hub.eventCount(event);
    return waitUntil(
        [&] {
            moveMouseTo(x, y);
            xdotool({"click", "1"});
            return waitUntil([&] { return hub.eventCount(event) > before; }, 1s);
        },
        10s);
}

// As in a browser, a key goes to the page's focused element first; a menu shortcut runs only
// for a key the page leaves uncancelled, and then once.
TEST_F(DesktopTest, KeysReachThePageBeforeTheMenuShortcuts) {
    AppRun app(home, hub);
    const auto [window, full] = showInFront();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(full);
    const Strip page = stripOf(*full);
    const auto keydowns = [&](const std::string& keys) {
        return hub.eventCount("keydown:" + keys);
    };
    const auto isFull = [&](const Geometry& g) { return sameFrame(g, *full); };

    // The editing keys, and a shortcut that leaves the window as it is (Back without history).
    ASSERT_TRUE(clickUntilSeen(hub, page.left + 120, page.top + 314, "note-focus"));
    struct Key {
        const char* pressed;  // as xdotool names it
        const char* seen;     // as the page does
    };
    const Key keys[] = {
        {"ctrl+a", "ctrl+a"},           {"ctrl+c", "ctrl+c"}, {"ctrl+x", "ctrl+x"},
        {"ctrl+v", "ctrl+v"},           {"ctrl+z", "ctrl+z"}, {"ctrl+shift+z", "ctrl+shift+z"},
        {"ctrl+bracketleft", "ctrl+["},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.pressed);
        xdotool({"key", "--clearmodifiers", key.pressed});
        EXPECT_TRUE(waitUntil([&] { return keydowns(key.seen) == 1; }, 5s));
    }

    // The trap field cancels Ctrl+Shift+K and Ctrl+R: the page has them, the menu does not.
    ASSERT_TRUE(clickUntilSeen(hub, page.left + 120, page.top + 364, "trap-focus"));
    for (const char* keys : {"ctrl+shift+k", "ctrl+r"}) {
        SCOPED_TRACE(keys);
        xdotool({"key", "--clearmodifiers", keys});
        EXPECT_TRUE(waitUntil([&] { return keydowns(keys) == 1; }, 5s));
    }
    std::this_thread::sleep_for(1s);  // a shortcut run anyway would have shown by now
    EXPECT_EQ(hub.eventCount("collapsed"), 0);
    EXPECT_EQ(hub.requests("/").size(), 1u);
    const auto still = geometryOf(window);
    ASSERT_TRUE(still);
    EXPECT_TRUE(isFull(*still));

    // Uncancelled, they are the menu's: one toggle each way, one reload.
    ASSERT_TRUE(clickUntilSeen(hub, page.left + 120, page.top + 314, "note-focus"));
    xdotool({"key", "--clearmodifiers", "ctrl+shift+k"});
    EXPECT_TRUE(waitUntil([&] { return keydowns("ctrl+shift+k") == 2; }, 5s));
    const auto isPanel = [](const Geometry& g) { return std::abs(g.width - kPanelWidth) <= 2; };
    EXPECT_TRUE(waitForFrame(window, isPanel, 10s));
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("collapsed") == 1; }, 5s));
    std::this_thread::sleep_for(1s);  // a second toggle would have expanded it again
    const auto collapsed = geometryOf(window);
    ASSERT_TRUE(collapsed);
    EXPECT_TRUE(isPanel(*collapsed));
    EXPECT_EQ(hub.eventCount("collapsed"), 1);

    xdotool({"key", "--clearmodifiers", "ctrl+shift+k"});
    EXPECT_TRUE(waitUntil([&] { return keydowns("ctrl+shift+k") == 3; }, 5s));
    EXPECT_TRUE(waitForFrame(window, isFull, 10s));

    xdotool({"key", "--clearmodifiers", "ctrl+r"});
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("loaded") == 2; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return keydowns("ctrl+r") == 2; }, 5s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(hub.requests("/").size(), 2u);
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
    clickStatusItem(app.process().pid());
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
