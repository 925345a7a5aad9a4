// The page's zoom: the steps and their ends as tables, and App giving the window and the narrow
// panel each its own level, from the menu and the wheel, kept for the next run.

#include <gtest/gtest.h>

#include <cmath>

#include "shell/zoom.h"
#include "support/process.h"
#include "tests/shell/launched_app.h"

namespace quovan {
namespace {

using ::quovan::testing::LaunchedApp;
using zoom::Change;

TEST(Zoom, StepsThroughTheLevelsAndStaysAtTheEnds) {
    struct Case {
        double level;
        Change change;
        double expected;
    };
    const Case cases[] = {
        {1.0, Change::in, 1.1},
        {1.0, Change::out, 0.9},
        {1.2, Change::in, 1.33},
        {0.67, Change::out, 0.5},
        {3.0, Change::in, 3.0},  // the ends stay
        {0.3, Change::out, 0.3},
        // A level between steps (written by hand) goes to the nearest step that way.
        {1.15, Change::in, 1.2},
        {1.15, Change::out, 1.1},
        // A step as a file may round it is that step, either way.
        {1.0999999, Change::in, 1.2},
        {1.1000001, Change::out, 1.0},
        {2.4, Change::actualSize, 1.0},
        {1.0, Change::actualSize, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoom::changed(c.level, c.change), c.expected)
            << c.level << " " << static_cast<int>(c.change);
    }
    // From the smallest to the largest, Zoom In visits every step once, in order.
    std::vector<double> visited = {zoom::kSteps.front()};
    while (visited.size() <= zoom::kSteps.size()) {
        const double next = zoom::changed(visited.back(), Change::in);
        if (next == visited.back()) break;
        visited.push_back(next);
    }
    EXPECT_EQ(visited, std::vector<double>(zoom::kSteps.begin(), zoom::kSteps.end()));
}

TEST(Zoom, ALevelFromOutsideIsBroughtIntoTheRange) {
    struct Case {
        double level;
        double expected;
    };
    const Case cases[] = {
        {1.15, 1.15}, {0.1, 0.3}, {7, 3.0},        {0, 1.0},
        {-2, 1.0},    {NAN, 1.0}, {INFINITY, 1.0}, {-INFINITY, 1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(zoom::clamped(c.level), c.expected) << c.level;
}

TEST(Zoom, TheWindowAndThePanelEachKeepTheirOwnLevel) {
    LaunchedApp launched;
    App& app = *launched.app;
    app.zoomIn();
    app.zoomIn();
    EXPECT_EQ(launched.commands(),
              (std::vector<std::string>{"web.setZoomLevel(1.1)", "web.setZoomLevel(1.2)"}));

    // The panel starts at actual size, set before the page hears that it became the panel.
    launched.platform.recorder.clear();
    app.toggleCollapse();
    const auto collapse = launched.commands();
    ASSERT_GE(collapse.size(), 3u);
    EXPECT_EQ(collapse[2], "web.setZoomLevel(1)");
    EXPECT_TRUE(collapse[4].starts_with("web.evaluateJavaScript")) << collapse[4];

    // The wheel and the menu zoom the panel now.
    launched.platform.recorder.clear();
    app.zoomWithPointer(platform::ZoomDirection::out);
    app.zoomOut();
    EXPECT_EQ(launched.commands(),
              (std::vector<std::string>{"web.setZoomLevel(0.9)", "web.setZoomLevel(0.8)"}));

    app.toggleCollapse();
    EXPECT_EQ(launched.web().zoomLevel, 1.2);
    app.toggleCollapse();
    EXPECT_EQ(launched.web().zoomLevel, 0.8);
    app.toggleCollapse();
    EXPECT_EQ((app.preferences().zoom), (zoom::Levels{1.2, 0.8}));

    // Actual size for the window only; at an end nothing changes and nothing is sent.
    app.actualSize();
    app.zoomWithPointer(platform::ZoomDirection::in);
    EXPECT_EQ((app.preferences().zoom), (zoom::Levels{1.1, 0.8}));
    for (int i = 0; i < 20; ++i) app.zoomOut();
    launched.platform.recorder.clear();
    app.zoomOut();
    app.toggleCollapse();
    app.toggleCollapse();
    EXPECT_EQ(launched.platform.recorder.startingWith("web.setZoomLevel"),
              (std::vector<std::string>{"web.setZoomLevel(0.8)", "web.setZoomLevel(0.3)"}));

    // Items and the wheel do nothing once the App is gone.
    const platform::MenuItem zoomIn = launched.platform.app.mainMenu->items[2].submenu->items[4];
    ASSERT_EQ(zoomIn.title, "Zoom In");
    launched.app.reset();
    launched.platform.recorder.clear();
    zoomIn.target();
    EXPECT_TRUE(launched.calls().empty());
}

TEST(Zoom, BothLevelsAreKeptForTheNextRun) {
    test::TempDir dir;
    LaunchOptions options;
    options.preferencesFile = (dir.path() / "config/quovan-hub/preferences.ini").string();
    {
        LaunchedApp launched(options, {});
        launched.app->zoomIn();
        launched.app->zoomIn();
        launched.app->toggleCollapse();
        launched.app->zoomOut();
    }
    LaunchedApp again(options, {}, false);
    // The page is zoomed before the hub is asked for, so that it never shows at another level.
    const auto& calls = again.calls();
    const auto zoomed = std::find(calls.begin(), calls.end(), "web.setZoomLevel(1.2)");
    const auto asked = std::find_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.starts_with("web.load"); });
    EXPECT_TRUE(zoomed < asked);
    again.platform.recorder.clear();
    again.app->toggleCollapse();
    EXPECT_EQ(again.platform.recorder.startingWith("web.setZoomLevel"),
              (std::vector<std::string>{"web.setZoomLevel(0.9)"}));

    // Never chosen: the engine is left at actual size without a word.
    LaunchedApp fresh(LaunchOptions{}, {}, false);
    EXPECT_TRUE(fresh.platform.recorder.startingWith("web.setZoomLevel").empty());
}

}  // namespace
}  // namespace quovan
