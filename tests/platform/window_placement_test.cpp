// Where the main window opens, what is saved of it and which monitor it is on, without a display:
// each row a saved file or a screen layout, and the frame that results.

#include "platform/gtk/rules/window_placement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process.h"

namespace quovan::gtk {
namespace {

using platform::Rect;
using platform::Screen;

// The page's 820 plus this gives the frame height 867 that the first window has wherever the work
// area is high enough.
constexpr double kHeader = 47;
// A saved frame of this width counts as the panel only if it also stands at the right edge in full
// height: on oneMonitor() that is x = 1440 - 420 = 1020.
constexpr double kPanel = 420;
constexpr platform::Size kPage{1280, 820};

// One 1440x900 monitor; with a 30 px bar on top where `bar`.
ScreenLayout oneMonitor(bool bar = false, bool positionsKnown = true) {
    // Each monitor is a pair of its whole area and its work area. The bar shortens only the
    // second, so the work area starts at y = 30 and is 870 high.
    const Rect whole{0, 0, 1440, 900};
    return {{{whole, bar ? Rect{0, 30, 1440, 870} : whole}}, 0, positionsKnown};
}

// A 1440x900 monitor and a 1920x1080 one on its right, the second the primary one.
ScreenLayout twoMonitors() {
    // The bottoms differ, 900 against 1080, so below y = 900 there is screen only from x = 1440
    // on. Some rows further down depend on that missing corner.
    return {
        {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}, {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}}},
        1,
        true};
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// Turns an opening into one line for a failure message, such as "80,16.5 1280x867 placed exactly".
// The frame goes through the operator above.
std::string describe(const Opening& o) {
    std::ostringstream out;
    out << o.frame << (o.placed ? " placed" : " unplaced") << (o.exactly ? " exactly" : "")
        << (o.maximized ? " maximized" : "");
    return out.str();
}

// The monitor is chosen by the area it shares with the frame, not by where the frame's corner
// lies, and the result is an index into the list or nothing.
TEST(WindowPlacement, TheMonitorHoldingMostOfTheWindow) {
    struct Case {
        const char* what;
        Rect frame;
        std::optional<std::size_t> monitor;
    };
    // With the border between monitors at x = 1440, a frame 800 wide at 1340 has 100 px on the
    // first and 700 on the second. At 1000 it is 440 against 360, and at 1040 an even 400 each,
    // where the lower index wins. The frame at y = 950 starts below the first monitor's end at
    // 900, so only its 360 px beyond x = 1440 lie on any screen.
    const Case cases[] = {
        {"wholly on the first", {100, 100, 800, 600}, 0},
        {"wholly on the second", {2000, 100, 800, 600}, 1},
        {"mostly on the second, a little on the first", {1340, 100, 800, 600}, 1},
        {"mostly on the first, a little on the second", {1000, 100, 800, 600}, 0},
        {"straddling evenly: the first of equals", {1040, 100, 800, 600}, 0},
        {"below the first, on the taller second", {1000, 950, 800, 100}, 1},
        {"on neither", {4000, 100, 800, 600}, std::nullopt},
        {"no size", {100, 100, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(monitorHoldingMost(c.frame, twoMonitors().monitors), c.monitor) << c.what;
    }
    // An empty monitor list gives no index, so a caller has to handle nothing before using the
    // result.
    EXPECT_EQ(monitorHoldingMost({0, 0, 10, 10}, {}), std::nullopt);
}

// GTK announces its invisible shadows in device pixels; everything else is logical. At scale 2
// taking device margins off logical positions put the panel 52 px too far left.
TEST(WindowPlacement, FrameExtentsBecomeLogicalPixelsAtAnyScale) {
    struct Case {
        const char* what;
        // In the order left, right, top, bottom, which the unequal 23 and 29 pin down.
        Margins device;
        int scale;
        Rect outer;  // the toplevel, logical
        Rect visible;
    };
    // At scale 2 the margins 52, 52, 46, 58 halve to 26, 26, 23, 29. Taken off the outer frame
    // they give x = 974 + 26 = 1000, y = -23 + 23 = 0, width 472 - 52 = 420 and height 952 - 52 =
    // 900. Only the margins are divided; the outer frame is logical already. Scale 0 must leave
    // the margins as they are.
    const Case cases[] = {
        {"scale 1", {26, 26, 23, 29}, 1, {974, -23, 472, 952}, {1000, 0, 420, 900}},
        {"scale 2: the same shadows, twice the device pixels",
         {52, 52, 46, 58},
         2,
         {974, -23, 472, 952},
         {1000, 0, 420, 900}},
        {"scale 3", {78, 78, 69, 87}, 3, {974, -23, 472, 952}, {1000, 0, 420, 900}},
        {"no shadows (no compositor): the border is what the user sees",
         {0, 0, 0, 0},
         2,
         {100, 50, 1290, 877},
         {100, 50, 1290, 877}},
        {"an unknown scale counts as 1",
         {26, 26, 23, 29},
         0,
         {974, -23, 472, 952},
         {1000, 0, 420, 900}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visibleWithin(c.outer, logicalMargins(c.device, c.scale)), c.visible) << c.what;
    }
}

// The frame is the page plus header, cut down to the primary monitor's work area and centred in
// it. The last flag, `exactly`, is set where that area has no room for a border around the frame,
// so the border has to fit inside it.
TEST(WindowPlacement, TheFirstWindowFitsTheWorkAreaBorderIncludedWhereItIsTight) {
    struct Case {
        const char* what;
        ScreenLayout layout;
        Opening opening;
    };
    const ScreenLayout small{{{{0, 0, 1280, 720}, {0, 30, 1280, 690}}}, 0, true};
    const ScreenLayout netbook{{{{0, 0, 1024, 600}, {0, 0, 1024, 600}}}, 0, true};
    // 880 - 867 leaves 13 px of height: enough for the page and its header, too little for a
    // border as well.
    const ScreenLayout justTooLow{{{{0, 0, 1440, 880}, {0, 0, 1440, 880}}}, 0, true};
    // Centred on 1440x900: x = (1440 - 1280) / 2 = 80 and y = (900 - 867) / 2 = 16.5. Below the
    // bar, y = 30 + (870 - 867) / 2 = 31.5. On the second monitor its origin is added: x = 1440 +
    // 320 = 1760. Where positions are unknown the frame is still worked out, but `placed` is
    // false. Without a monitor the full size is kept at the origin.
    const Case cases[] = {
        {"room for the page and a border", oneMonitor(), {{80, 16.5, 1280, 867}, true, false}},
        {"below a bar: no room for a border",
         oneMonitor(true),
         {{80, 31.5, 1280, 867}, true, true}},
        {"1280x720 with a bar: the work area, border inside",
         small,
         {{0, 30, 1280, 690}, true, true}},
        {"1024x600: the whole screen, border inside", netbook, {{0, 0, 1024, 600}, true, true}},
        {"the page fits, a border would not", justTooLow, {{80, 6.5, 1280, 867}, true, true}},
        {"on the second monitor, the primary one",
         twoMonitors(),
         {{1760, 106.5, 1280, 867}, true, false}},
        {"Wayland: the compositor places it",
         oneMonitor(false, false),
         {{80, 16.5, 1280, 867}, false, false}},
        {"no monitor at all", ScreenLayout{{}, 0, true}, {{0, 0, 1280, 867}, false, false}},
    };
    for (const auto& c : cases) {
        const Opening o = firstOpening(kPage, kHeader, c.layout);
        EXPECT_EQ(o, c.opening) << c.what << ": " << describe(o);
    }
}

// Runs the whole way from a file's text through loadWindow() to openingFor(), so the rows also
// cover how missing keys are read.
class OpeningTest : public ::testing::Test {
  protected:
    // Must stay declared before `file`, whose initializer uses it: members are initialized in the
    // order of declaration.
    test::TempDir dir;
    std::string file = (dir.path() / "window-frames.ini").string();

    // The window opening with a saved file holding `group` (nothing: no file).
    Opening open(const char* group, const ScreenLayout& layout) {
        // The rows of one test share the path, so a row without a file would otherwise read the
        // one the row before it left. Removing a file that does not exist is no error.
        std::filesystem::remove(file);
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before loadWindow() reads it.
        if (group != nullptr) std::ofstream(file) << "[QuovanHubWindow]\n" << group;
        return openingFor(loadWindow(file, "QuovanHubWindow"), kPage, kHeader, kPanel, layout);
    }
};

TEST_F(OpeningTest, ASavedFrameOpensWhereTheUserCanReachIt) {
    // Rows that fall back to the first window compare with firstOpening() itself; its actual
    // numbers are held by the test above.
    const Opening first = firstOpening(kPage, kHeader, oneMonitor());
    const Opening firstBelowBar = firstOpening(kPage, kHeader, oneMonitor(true));
    struct Case {
        const char* what;
        // The key lines below the group's header; null means that no file exists.
        const char* saved;
        // The screens found on opening, which need not be those the frame was saved on.
        ScreenLayout layout;
        Opening opening;
    };
    // A frame that can still be reached keeps its place: at x = 400 it hangs 240 px over the edge
    // and stays. At x = 1312 only 128 px show, so it moves to 1440 - 1280 = 160. The header bar
    // has to be clear of the screen's top and of a bar there. The frame at 800,850 shares 640x50
    // with the first monitor and 260x200 with the second, so it moves into the second, to x =
    // 1440. A panel is recognized by width, right edge and full height together, against the whole
    // monitor as well as the work area.
    const Case cases[] = {
        {"no file: the first window", nullptr, oneMonitor(), first},
        {"a file without the group's size: the first window", "x=5\ny=5\n", oneMonitor(), first},
        {"on screen: where it was",
         "x=100\ny=40\nwidth=900\nheight=600\n",
         oneMonitor(),
         {{100, 40, 900, 600}, true, true}},
        {"a little over the right edge: where it was",
         "x=400\ny=40\nwidth=1280\nheight=600\n",
         oneMonitor(),
         {{400, 40, 1280, 600}, true, true}},
        {"maximized: over its saved frame",
         "x=100\ny=40\nwidth=900\nheight=600\nmaximized=true\n",
         oneMonitor(),
         {{100, 40, 900, 600}, true, true, true}},
        {"a size only (saved on Wayland): centred in the work area",
         "width=900\nheight=600\n",
         oneMonitor(true),
         {{270, 165, 900, 600}, true, true}},
        {"a size only, larger than the work area: fitted and centred",
         "width=2000\nheight=1000\n",
         oneMonitor(true),
         {{0, 30, 1440, 870}, true, true}},
        {"a size only on Wayland: the size, the compositor places it",
         "width=900\nheight=600\n",
         oneMonitor(false, false),
         {{270, 150, 900, 600}, false, true}},
        {"mostly off the right edge: brought wholly on screen",
         "x=1312\ny=40\nwidth=1280\nheight=600\n",
         oneMonitor(),
         {{160, 40, 1280, 600}, true, true}},
        {"its header bar above the screen: brought down",
         "x=100\ny=-30\nwidth=900\nheight=600\n",
         oneMonitor(),
         {{100, 0, 900, 600}, true, true}},
        {"its header bar under the top bar: brought below it",
         "x=100\ny=0\nwidth=900\nheight=600\n",
         oneMonitor(true),
         {{100, 30, 900, 600}, true, true}},
        {"mostly below the screen: brought up",
         "x=100\ny=700\nwidth=900\nheight=600\n",
         oneMonitor(),
         {{100, 300, 900, 600}, true, true}},
        {"on a monitor that is gone: centred on the one left",
         "x=2000\ny=100\nwidth=900\nheight=600\n",
         oneMonitor(),
         {{270, 150, 900, 600}, true, true}},
        {"on a monitor that is gone, maximized: maximized on the one left",
         "x=2000\ny=100\nwidth=1800\nheight=1000\nmaximized=true\n",
         oneMonitor(),
         {{0, 0, 1440, 900}, true, true, true}},
        {"on the second monitor: where it was",
         "x=2000\ny=100\nwidth=900\nheight=600\n",
         twoMonitors(),
         {{2000, 100, 900, 600}, true, true}},
        {"straddling both monitors: where it was",
         "x=1000\ny=100\nwidth=900\nheight=600\n",
         twoMonitors(),
         {{1000, 100, 900, 600}, true, true}},
        {"below the smaller monitor, beside the taller: into the one holding most",
         "x=800\ny=850\nwidth=900\nheight=200\n",
         twoMonitors(),
         {{1440, 850, 900, 200}, true, true}},
        {"the panel an earlier version saved: the first window",
         "x=1020\ny=0\nwidth=420\nheight=900\n", oneMonitor(), first},
        {"the panel below a bar: the first window", "x=1020\ny=30\nwidth=420\nheight=870\n",
         oneMonitor(true), firstBelowBar},
        {"the panel over the whole monitor, read below a bar: the first window",
         "x=1020\ny=0\nwidth=420\nheight=900\n", oneMonitor(true), firstBelowBar},
        {"the panel, read on Wayland: the first window", "x=1020\ny=0\nwidth=420\nheight=900\n",
         oneMonitor(false, false), firstOpening(kPage, kHeader, oneMonitor(false, false))},
        {"the panel's width elsewhere: a narrow window the user made",
         "x=500\ny=0\nwidth=420\nheight=900\n",
         oneMonitor(),
         {{500, 0, 420, 900}, true, true}},
        {"the panel's width at the edge, not full height: the user's",
         "x=1020\ny=0\nwidth=420\nheight=600\n",
         oneMonitor(),
         {{1020, 0, 420, 600}, true, true}},
    };
    for (const auto& c : cases) {
        const Opening o = open(c.saved, c.layout);
        EXPECT_EQ(o, c.opening) << c.what << ": " << describe(o);
    }
}

// A window's state, every part named (a state is mostly absences).
WindowState stateOf(bool mapped, bool maximized, bool iconified, std::optional<Rect> visible = {},
                    std::optional<Rect> lastNormal = {}, std::optional<Rect> hiddenAt = {},
                    std::optional<FullWindow> beforePanel = {}) {
    // The members are set by name, so the order of the parameters, which the rows below rely on,
    // is independent of the order in WindowState.
    WindowState s;
    s.mapped = mapped;
    s.maximized = maximized;
    s.iconified = iconified;
    s.visible = visible;
    s.lastNormal = lastNormal;
    s.hiddenAt = hiddenAt;
    s.beforePanel = beforePanel;
    return s;
}

// Saving takes two steps: fullWindowOf() picks the frame and the maximized flag from the state,
// then windowToSave() drops the position where it is unknown, or falls back on what was saved
// before.
TEST(WindowPlacement, TheFullWindowIsSavedWhateverStateTheAppEndsIn) {
    const Rect full{100, 40, 1280, 867};
    const Rect panel{1020, 0, 420, 900};
    // Differs from `full`, so that a hidden window's row shows which of the two frames was taken.
    const Rect hidden{200, 60, 900, 600};
    const SavedWindow earlier{30, 20, 1000, 700, false};
    struct Case {
        const char* what;
        WindowState state;
        std::optional<SavedWindow> before;
        // An empty `{}` here means that nothing is saved. Inside a window, the two leading `{}`
        // stand for an unknown x and y.
        std::optional<SavedWindow> x11, wayland;  // what is saved where positions are (not) known
    };
    // A maximized window's visible 1440x900 is passed over for its last normal frame. Without one,
    // the earlier saved window is kept whole, with its position even on Wayland, and only its flag
    // becomes true. A hidden window takes hiddenAt before lastNormal. For the panel, beforePanel
    // wins over every other frame, hiddenAt included, and brings its own maximized flag; otherwise
    // the panel's 420x900 would be saved as the full window.
    const Case cases[] = {
        {"shown",
         stateOf(true, false, false, full, full),
         {},
         {{100, 40, 1280, 867, false}},
         {{{}, {}, 1280, 867, false}}},
        {"maximized: the frame it returns to",
         stateOf(true, true, false, Rect{0, 0, 1440, 900}, full),
         {},
         {{100, 40, 1280, 867, true}},
         {{{}, {}, 1280, 867, true}}},
        {"maximized before any other frame: the size saved before",
         stateOf(true, true, false, Rect{0, 0, 1440, 900}),
         earlier,
         {{30, 20, 1000, 700, true}},
         {{30, 20, 1000, 700, true}}},
        {"maximized, nothing saved before and no frame", stateOf(true, true, false), {}, {}, {}},
        {"iconified: its last frame",
         stateOf(true, false, true, {}, full),
         {},
         {{100, 40, 1280, 867, false}},
         {{{}, {}, 1280, 867, false}}},
        {"iconified from maximized",
         stateOf(true, true, true, {}, full),
         {},
         {{100, 40, 1280, 867, true}},
         {{{}, {}, 1280, 867, true}}},
        {"hidden: where it stood",
         stateOf(false, false, false, {}, full, hidden),
         {},
         {{200, 60, 900, 600, false}},
         {{{}, {}, 900, 600, false}}},
        {"hidden before it settled: its last frame",
         stateOf(false, false, false, {}, full),
         {},
         {{100, 40, 1280, 867, false}},
         {{{}, {}, 1280, 867, false}}},
        {"the panel: the window it expands to",
         stateOf(true, false, false, panel, panel, {}, FullWindow{full, false}),
         {},
         {{100, 40, 1280, 867, false}},
         {{{}, {}, 1280, 867, false}}},
        {"the panel of a maximized window: maximized again",
         stateOf(true, false, false, panel, panel, {}, FullWindow{full, true}),
         {},
         {{100, 40, 1280, 867, true}},
         {{{}, {}, 1280, 867, true}}},
        {"the panel, hidden",
         stateOf(false, false, false, {}, panel, panel, FullWindow{full, false}),
         {},
         {{100, 40, 1280, 867, false}},
         {{{}, {}, 1280, 867, false}}},
    };
    for (const auto& c : cases) {
        // One full window serves both calls, so the two results differ only by whether positions
        // are known.
        const FullWindow f = fullWindowOf(c.state);
        EXPECT_EQ(windowToSave(f, true, c.before), c.x11) << c.what;
        EXPECT_EQ(windowToSave(f, false, c.before), c.wayland) << c.what << " (Wayland)";
    }
}

}  // namespace
}  // namespace quovan::gtk
