/*
 * Checks the switch between the full window and the narrow panel at the screen's right edge. A
 * collapse stores the current frame, moves the window to the panel's place, raises its level and
 * tells the page; an expand undoes the level and returns to the stored frame without telling the
 * page. Both go through toggleCollapse, and expectConsistent then compares the parts that must
 * change together.
 */
#include <gtest/gtest.h>

#include "tests/shell/launched_app.h"

namespace quovan {
namespace {

using platform::Rect;
using platform::Screen;
using platform::WindowLevel;
using ::quovan::testing::LaunchedApp;

const std::string kEvent =
    "web.evaluateJavaScript(\"window.dispatchEvent(new "
    "CustomEvent('quovan:desktop-collapsed'))\", no completion)";

// The four parts of the state that must always agree after a toggle.
void expectConsistent(LaunchedApp& launched) {
    // The App's own flag is the reference, so this finds parts that disagree with it; whether the
    // flag itself is right is left to the calling test.
    const bool c = launched.app->collapsed();
    EXPECT_EQ(launched.window().level, c ? WindowLevel::floating : WindowLevel::normal);
    // The platform is told that the window is the panel, not left to infer it from the level.
    EXPECT_EQ(launched.window().role, c ? platform::WindowRole::panel : platform::WindowRole::full);
    EXPECT_EQ(launched.app->collapseButton()->title(), c ? "Expand" : "Collapse");
    EXPECT_EQ(launched.app->titleStrips().zooms, !c);
}

struct GeometryCase {
    const char* name;
    std::optional<Screen> windowScreen;
    std::optional<Screen> mainScreen;
    Rect panel;
};

// The panel takes y and height from the screen's visible area and ends at its right edge. With the
// width of 420 that gives x = 0 + 1440 - 420 = 1020 on the first screen and 1440 + 1920 - 420 =
// 2940 on the second.
TEST(Collapse, PanelStandsAtTheRightEdgeOfTheWindowsScreen) {
    const Screen main{{0, 0, 1440, 900}, {0, 80, 1440, 795}};
    const Screen second{{1440, 0, 1920, 1080}, {1440, 32, 1920, 1048}};
    const GeometryCase cases[] = {
        {"the 1440 by 795 example", main, main, {1020, 80, 420, 795}},
        {"window on a second screen", second, main, {2940, 32, 420, 1048}},
        {"window on no screen: the main one", std::nullopt, second, {2940, 32, 420, 1048}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchedApp launched;
        launched.window().onScreen = c.windowScreen;
        launched.platform.main = c.mainScreen;
        const Rect before = launched.window().currentFrame;

        launched.app->toggleCollapse();

        // The role and the strips' zooming leave no entry in this list, so expectConsistent has to
        // check them.
        EXPECT_EQ(launched.commands(), (std::vector<std::string>{
                                           "window.setFrame(" + fake::describe(c.panel) +
                                               ", display=true, animate=true)",
                                           "window.setLevel(3)",
                                           "button.setTitle(\"Expand\")",
                                           kEvent,
                                           "window.makeKeyAndOrderFront()",
                                       }));
        EXPECT_TRUE(launched.app->collapsed());
        EXPECT_EQ(launched.app->fullFrame(), before);
        EXPECT_EQ(launched.window().currentFrame, c.panel);
        expectConsistent(launched);
    }
}

// Expanding is refused too, although its target frame is already stored, because toggleCollapse
// looks for a screen before it changes anything. The window's screen is asked for first and the
// main one only as a fallback.
TEST(Collapse, WithNoScreenAtAllNothingChanges) {
    for (bool startCollapsed : {false, true}) {
        SCOPED_TRACE(startCollapsed);
        LaunchedApp launched;
        if (startCollapsed) launched.app->toggleCollapse();
        const auto fullFrame = launched.app->fullFrame();
        const Rect frame = launched.window().currentFrame;
        launched.window().onScreen.reset();
        launched.platform.main.reset();
        // Cleared so that a call bringing the window forward would show as a change.
        launched.window().key = false;
        launched.platform.recorder.clear();

        launched.app->toggleCollapse();

        EXPECT_EQ(launched.calls(),
                  (std::vector<std::string>{"? window.screen -> none", "? mainScreen -> none"}));
        EXPECT_EQ(launched.app->collapsed(), startCollapsed);
        EXPECT_EQ(launched.app->fullFrame(), fullFrame);
        EXPECT_EQ(launched.window().currentFrame, frame);
        EXPECT_FALSE(launched.window().key);  // not brought forward either
        expectConsistent(launched);
    }
}

TEST(Expand, ReturnsToTheFrameBeforeCollapseWithoutPageEvent) {
    LaunchedApp launched;
    launched.window().currentFrame = {100, 60, 1280, 820};
    launched.app->toggleCollapse();
    // Moved and resized by hand while a panel.
    launched.window().currentFrame = {900, 100, 500, 600};
    launched.platform.recorder.clear();

    launched.app->toggleCollapse();

    // The order differs from a collapse: the floating level is dropped before the frame grows,
    // where a collapse moves the window first and raises it afterwards.
    EXPECT_EQ(launched.commands(), (std::vector<std::string>{
                                       "window.setLevel(0)",
                                       "window.setFrame({100, 60, 1280, 820}, display=true, "
                                       "animate=true)",
                                       "button.setTitle(\"Collapse\")",
                                       "window.makeKeyAndOrderFront()",
                                   }));
    EXPECT_FALSE(launched.app->collapsed());
    EXPECT_EQ(launched.app->fullFrame(), (Rect{100, 60, 1280, 820}));  // kept
    EXPECT_EQ(launched.window().currentFrame, (Rect{100, 60, 1280, 820}));
    expectConsistent(launched);
}

TEST(Toggle, EachCollapseStoresTheFrameAnewAndSendsOneEvent) {
    LaunchedApp launched;
    const Rect sizes[] = {{80, 67.5, 1280, 820}, {10, 90, 1000, 700}, {200, 100, 800, 500}};
    for (const Rect& full : sizes) {
        launched.window().currentFrame = full;
        launched.app->toggleCollapse();
        expectConsistent(launched);
        EXPECT_EQ(launched.app->fullFrame(), full);
        launched.app->toggleCollapse();
        expectConsistent(launched);
        EXPECT_EQ(launched.window().currentFrame, full);
    }
    // Six toggles give three events, one for each collapse. No timer is fired here, so the unread
    // poll adds no script calls to the count.
    EXPECT_EQ(launched.platform.recorder.startingWith("web.evaluateJavaScript").size(), 3u);
}

TEST(Toggle, PanelWidthComesFromTheSettings) {
    LaunchedApp launched;
    // Changed after launch, so this also requires the App to read the width at the toggle instead
    // of keeping a value from its construction. The panel's x becomes 1440 - 300 = 1140.
    launched.settings.PANEL_WIDTH = 300;
    launched.app->toggleCollapse();
    EXPECT_EQ(launched.window().currentFrame, (Rect{1140, 80, 300, 795}));
}

}  // namespace
}  // namespace quovan
