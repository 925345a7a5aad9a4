/*
 * Checks the view that lets parts of the page act as a title bar. hitTest claims points that lie
 * in a bar and in no hole, and leaves the rest to the page; mouseDown turns a press into a window
 * drag or the desktop's double-click action. Both depend on didMoveToSuperview: without a
 * superview nothing is claimed, and without a window a press has no effect. Results are read from
 * the fake platform's recorder.
 */
#include "strips/title_strips.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace quovan {
namespace {

using platform::Point;
using platform::PressEvent;
using platform::Rect;

// The platform comes first because the window and the strips are built on it and must be destroyed
// before it.
struct StripsFixture {
    fake::FakePlatform platform;
    fake::FakeWindow window{platform, Rect{0, 0, 1280, 820}, quovan::platform::WindowStyle::titled};
    TitleStrips strips{platform};

    StripsFixture() {
        strips.setFrame({0, 0, 1280, 820});
        // Superview and window are passed separately, since a view can have a superview that is in
        // no window.
        strips.didMoveToSuperview(true, &window);
    }
    std::vector<std::string> commands() const { return platform.recorder.commands(); }
};

struct HitCase {
    const char* name;
    Point point;
    bool claimed;
};

// Ranges include their smaller edge and exclude the larger one. The first bar takes x from 100 up
// to but not including 300, and the first hole x from 150 up to 170, so x = 170 is out of the hole
// and belongs to the bar again.
TEST(TitleStripsHitTest, ClaimsBarsOutsideHolesWithMinEdgesInside) {
    StripsFixture f;
    f.strips.bars = {{100, 0, 200, 40}, {600, 0, 100, 30}};
    f.strips.holes = {{150, 10, 20, 20}, {900, 0, 50, 50}};
    const HitCase cases[] = {
        {"inside a bar", {120, 20}, true},
        {"second bar", {650, 5}, true},
        {"top-left corner of a bar", {100, 0}, true},
        {"left edge", {100, 39.999}, true},
        {"right edge", {300, 20}, false},
        {"bottom edge", {120, 40}, false},
        {"just left of a bar", {99.999, 20}, false},
        {"between bars", {400, 10}, false},
        {"below every bar", {120, 400}, false},
        {"in a hole", {160, 20}, false},
        {"hole's top-left corner", {150, 10}, false},
        {"hole's right edge: back in the bar", {170, 20}, true},
        {"hole's bottom edge: back in the bar", {160, 30}, true},
        {"hole outside every bar has no effect", {920, 20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.strips.hitTest(c.point), c.claimed);
    }
    // Hit tests ask nothing of the platform.
    EXPECT_TRUE(f.platform.recorder.calls.empty());
}

// The page may send a rectangle from any corner: a negative width or height reaches back from
// its origin, and the edges keep their meaning.
TEST(TitleStripsHitTest, NegativeSizesSpanBackFromTheOrigin) {
    StripsFixture f;
    f.strips.bars = {{300, 40, -200, -40}};  // x 100..300, y 0..40
    f.strips.holes = {{170, 10, -20, 20}};   // x 150..170, y 10..30
    // The edges are judged after the rectangle is turned round: x = 300, where the bar was sent
    // from, is now its excluded right edge, and x = 100 its included left one.
    const HitCase cases[] = {
        {"inside the bar", {120, 20}, true},
        {"its top-left corner", {100, 0}, true},
        {"its right edge", {300, 20}, false},
        {"its bottom edge", {120, 40}, false},
        {"left of where it was sent from", {250, 20}, true},
        {"in the hole", {160, 20}, false},
        {"the hole's left edge", {150, 10}, false},
        {"the hole's right edge: back in the bar", {170, 20}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.strips.hitTest(c.point), c.claimed);
    }
}

TEST(TitleStripsHitTest, NoBarsNoSuperviewOrAnOffsetFrame) {
    StripsFixture f;
    EXPECT_FALSE(f.strips.hitTest({10, 10}));  // no bars: everything reaches the page

    f.strips.bars = {{0, 0, 100, 30}};
    TitleStrips loose(f.platform);
    // The same bars as the attached view, so the missing superview is the only difference.
    loose.bars = f.strips.bars;
    EXPECT_FALSE(loose.hitTest({10, 10}));  // never added to a view

    f.strips.didMoveToSuperview(false, nullptr);
    EXPECT_FALSE(f.strips.hitTest({10, 10}));  // taken out again

    // The point arrives in the superview's coordinates.
    f.strips.didMoveToSuperview(true, &f.window);
    // Bars are in the view's own coordinates, so this one now covers x 50 to 150 and y 20 to 50 of
    // the superview. Point (50, 20) becomes (0, 0) and hits; (150, 20) becomes (100, 0), the
    // excluded right edge.
    f.strips.setFrame({50, 20, 400, 300});
    EXPECT_FALSE(f.strips.hitTest({10, 10}));
    EXPECT_TRUE(f.strips.hitTest({50, 20}));
    EXPECT_FALSE(f.strips.hitTest({150, 20}));
}

struct PressCase {
    const char* name;
    int clickCount;
    bool zooms;
    std::vector<std::string> commands;
};

// Only a count of exactly 2 is the title bar action; other counts start a drag. Turning zooms off
// silences the double click and leaves dragging alone. No bars are set here, which shows that
// mouseDown does not repeat the hit test.
TEST(TitleStripsPress, DragsOrPerformsTheTitleBarAction) {
    const PressCase cases[] = {
        {"single click drags", 1, true, {"window.performWindowDrag(clicks=1)"}},
        {"double click zooms", 2, true, {"window.performZoom()"}},
        {"double click in the panel does nothing", 2, false, {}},
        {"triple click drags only", 3, true, {"window.performWindowDrag(clicks=3)"}},
        {"fourth click drags", 4, true, {"window.performWindowDrag(clicks=4)"}},
        {"single click in the panel still drags", 1, false, {"window.performWindowDrag(clicks=1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripsFixture f;
        f.strips.zooms = c.zooms;
        f.strips.mouseDown(PressEvent{{10, 10}, c.clickCount});
        EXPECT_EQ(f.commands(), c.commands);
    }
}

TEST(TitleStripsPress, OutsideAnyWindowNothingHappens) {
    StripsFixture f;
    f.strips.didMoveToSuperview(true, nullptr);
    for (int clicks : {1, 2, 3}) f.strips.mouseDown(PressEvent{{10, 10}, clicks});
    // Looks at all calls, not just commands, so even the double-click setting is not asked for.
    EXPECT_TRUE(f.platform.recorder.calls.empty());
}

struct ActionCase {
    const char* name;
    // None leaves the key unset, which is a different case from an empty string, though both end
    // in a zoom.
    std::optional<std::string> setting;
    bool respondsToFill;
    std::vector<std::string> commands;
};

// The value is matched exactly, and anything unknown falls back to a plain zoom. "Fill" needs a
// window that supports it and otherwise zooms as well.
TEST(TitleAction, FollowsTheDesktopsDoubleClickChoice) {
    const ActionCase cases[] = {
        {"absent", std::nullopt, false, {"window.performZoom()"}},
        {"None", "None", true, {}},
        {"Minimize", "Minimize", false, {"window.performMiniaturize()"}},
        {"Fill where the window can", "Fill", true, {"window.performZoomFill()"}},
        {"Fill where it cannot", "Fill", false, {"window.performZoom()"}},
        {"Maximize", "Maximize", false, {"window.performZoom()"}},
        {"case matters", "minimize", false, {"window.performZoom()"}},
        {"empty", "", false, {"window.performZoom()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripsFixture f;
        // Written after the strips were built and still obeyed, because the setting is read at the
        // press.
        if (c.setting) f.platform.userDefaults["AppleActionOnDoubleClick"] = *c.setting;
        f.window.zoomFill = c.respondsToFill;
        f.strips.mouseDown(PressEvent{{10, 10}, 2});
        EXPECT_EQ(f.commands(), c.commands);
        // Queries are recorded with a leading "?" and are not among the commands. One double click
        // reads the setting once, even when the answer is to do nothing.
        EXPECT_EQ(f.platform.recorder.startingWith("? userDefaultString").size(), 1u);
    }
}

// Until the page has sent its areas there are no bars, so no point is claimed.
TEST(TitleStrips, StartsEmptyAndZooming) {
    fake::FakePlatform platform;
    TitleStrips strips(platform);
    EXPECT_TRUE(strips.bars.empty());
    EXPECT_TRUE(strips.holes.empty());
    EXPECT_TRUE(strips.zooms);
    EXPECT_EQ(strips.frame(), Rect{});
}

}  // namespace
}  // namespace quovan
