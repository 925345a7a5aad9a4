// The title bar end to end: the page's drag areas, the title bar's double click, and the way of a
// key between the page and the menu's shortcuts.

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

}  // namespace
}  // namespace quovan::test::desktop
