// How frames are carried out on Linux desktops, without a display: the first window's fit, an
// edge panel as a layer surface, the display chosen for a session, and the remembered window.

#include "platform/gtk/rules/window_geometry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/gtk/rules/display_backend.h"
#include "platform/gtk/rules/frame_store.h"
#include "support/process.h"

namespace quovan::gtk {
namespace {

using platform::Rect;

TEST(WindowGeometry, TheFirstWindowFitsTheWorkAreaCentred) {
    struct Case {
        const char* what;
        Rect area;
        Rect frame;
    };
    const double header = 47;
    const Case cases[] = {
        {"fits: page 1280x820 under the header", {0, 0, 1440, 900}, {80, 16.5, 1280, 867}},
        {"a bar on top moves it down", {0, 32, 1440, 868}, {80, 32.5, 1280, 867}},
        {"too low: full height", {0, 0, 1440, 800}, {80, 0, 1280, 800}},
        {"too narrow and low", {100, 50, 1024, 700}, {100, 50, 1024, 700}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstWindowFrame({1280, 820}, header, c.area), c.frame) << c.what;
    }
}

TEST(WindowGeometry, AFrameBecomesALayerSurfaceHeldByTheEdgesItTouches) {
    const Rect area{0, 0, 1440, 900};
    // The panel: right edge, full height. The compositor fits the height to its free area.
    LayerPlacement panel;
    panel.right = panel.top = panel.bottom = true;
    panel.width = 420;
    EXPECT_EQ(layerPlacementFor({1020, 0, 420, 900}, area), panel);

    // On a second monitor, relative to that monitor.
    EXPECT_EQ(layerPlacementFor({2520, 0, 420, 900}, {1440, 0, 1500, 900}), panel);

    // A frame in the open is held by its top-left margins.
    LayerPlacement open;
    open.left = open.top = true;
    open.marginLeft = 100;
    open.marginTop = 50;
    open.width = 800;
    open.height = 600;
    EXPECT_EQ(layerPlacementFor({100, 50, 800, 600}, area), open);

    // A frame over the whole area leaves both sizes to the compositor.
    LayerPlacement whole;
    whole.left = whole.right = whole.top = whole.bottom = true;
    EXPECT_EQ(layerPlacementFor(area, area), whole);
}

TEST(WindowGeometry, XWaylandOnlyWhereTheCompositorHasNoEdgePanels) {
    struct Case {
        const char* what;
        DisplaySession session;
        DisplayBackend backend;
    };
    const Case cases[] = {
        {"GNOME on Wayland", {false, true, false, true}, DisplayBackend::x11},
        {"KDE or wlroots on Wayland", {false, true, true, true}, DisplayBackend::asGtkChooses},
        {"GNOME without XWayland", {false, true, false, false}, DisplayBackend::asGtkChooses},
        {"an X11 session", {false, false, false, true}, DisplayBackend::asGtkChooses},
        {"the user named a backend", {true, true, false, true}, DisplayBackend::asGtkChooses},
    };
    for (const auto& c : cases) EXPECT_EQ(displayBackendFor(c.session), c.backend) << c.what;
}

class SavedWindowTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string file = (dir.path() / "state/quovan-hub/window-frames.ini").string();
};

TEST_F(SavedWindowTest, RoundTripsWithAndWithoutAPosition) {
    const SavedWindow placed{100, 40, 1280, 867, false};
    storeWindow(file, "QuovanHubWindow", placed);
    EXPECT_EQ(loadWindow(file, "QuovanHubWindow"), placed);

    // Stored again where positions are unknown: the old position does not survive.
    const SavedWindow sized{std::nullopt, std::nullopt, 900, 600, true};
    storeWindow(file, "QuovanHubWindow", sized);
    EXPECT_EQ(loadWindow(file, "QuovanHubWindow"), sized);
    EXPECT_EQ(test::readFile(file).find("x="), std::string::npos) << test::readFile(file);
}

TEST_F(SavedWindowTest, KeepsOtherGroupsAndRefusesUnusableSizes) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "[Other]\nkey=1\n[Bad]\nwidth=0\nheight=500\n[Half]\nx=5\nwidth=10\n"
                           "height=20\n[Text]\nwidth=wide\nheight=20\n";
    storeWindow(file, "QuovanHubWindow", {1, 2, 300, 400, false});
    EXPECT_NE(test::readFile(file).find("[Other]\nkey=1"), std::string::npos);
    EXPECT_EQ(loadWindow(file, "Bad"), std::nullopt);
    EXPECT_EQ(loadWindow(file, "Text"), std::nullopt);
    EXPECT_EQ(loadWindow(file, "Missing"), std::nullopt);
    // Half a position is no position.
    EXPECT_EQ(loadWindow(file, "Half"), (SavedWindow{std::nullopt, std::nullopt, 10, 20, false}));
    EXPECT_EQ(loadWindow(dir.path() / "none.ini", "QuovanHubWindow"), std::nullopt);
}

}  // namespace
}  // namespace quovan::gtk
