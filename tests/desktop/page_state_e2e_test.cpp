// The hub through a whole day, on the real app under scripts/with-display.sh: started while the
// hub cannot be reached, the window shows the app's own notice, the status item says offline, and
// the hub comes by itself once it answers; a page that hangs is shown as not responding, and
// Reload brings the hub back.

#include <gtest/gtest.h>

#include <string>

#include "desktop/desktop_support.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

class PageStateTest : public ::testing::Test {
  protected:
    DisplayTurn turn;
    TempDir dir;
    fs::path home = dir.path() / "home";
};

TEST_F(PageStateTest, StartedWhileTheHubIsDownItComesBackByItselfOnceItAnswers) {
    // The hub's address, where nothing listens yet: every load is refused.
    const int port = freePort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    fs::create_directories(dir.path() / "hub");
    AppRun app(home, url);

    // The status item cannot be taken for "nothing unread": its own icon, and it says offline.
    ASSERT_TRUE(waitForStatusIcon(app, kOfflineStatusIcon, 30s))
        << "no offline state on the status item";
    EXPECT_NE(statusToolTip(app).find("Quovan Hub \u2014 offline"), std::string::npos)
        << statusToolTip(app);
    EXPECT_EQ(statusItemProperty(app.process().pid(), "Title"), "Quovan Hub");
    // The app's own notice in the window (looked at on the screenshot).
    ASSERT_FALSE(findWindows().empty());
    screenshot("offline-notice.png");

    // The hub starts answering; nobody touches anything.
    Hub hub(dir.path() / "hub", port);
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("loaded") >= 1; }, 60s))
        << "the hub was not tried again";
    // The status item is itself again, and shows the count.
    EXPECT_TRUE(waitForStatusIcon(app, kStatusIcon, 5s));
    EXPECT_EQ(statusToolTip(app).find("offline"), std::string::npos) << statusToolTip(app);
    hub.setUnread("3");
    EXPECT_TRUE(waitUntil(
        [&] { return statusItemProperty(app.process().pid(), "Title") == "Quovan Hub 3"; }, 10s));
    // The address that failed is the one that was tried: the start page, at launch.
    EXPECT_FALSE(hub.requests("/").empty());
    screenshot("offline-recovered.png");
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(PageStateTest, APageThatHangsIsShownAsNotRespondingAndReloadBringsTheHubBack) {
    Hub hub(dir.path());
    AppRun app(home, hub, "app", {{"QUOVAN_TEST_HUB", hub.url() + "hang-once"}});
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("hang-start") >= 1; }, 30s))
        << "the page that hangs never loaded";

    // No key is pressed: the app notices by itself that the page stopped answering.
    ASSERT_TRUE(waitForStatusIcon(app, kOfflineStatusIcon, 45s))
        << "the hung page was never noticed";
    EXPECT_NE(statusToolTip(app).find("Quovan Hub \u2014 not responding"), std::string::npos)
        << statusToolTip(app);
    screenshot("not-responding-notice.png");

    // Ctrl+R ends the hung process and loads the page again; the hub answers this time.
    const auto windows = findWindows();
    ASSERT_FALSE(windows.empty());
    xdotool({"windowactivate", "--sync", windows.front()});
    xdotool({"key", "--clearmodifiers", "ctrl+r"});
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("loaded") >= 1; }, 30s))
        << "Reload did not bring the hub back";
    EXPECT_TRUE(waitForStatusIcon(app, kStatusIcon, 5s));
    hub.setUnread("2");
    EXPECT_TRUE(waitUntil(
        [&] { return statusItemProperty(app.process().pid(), "Title") == "Quovan Hub 2"; }, 10s));
    EXPECT_EQ(app.quit(), 0);
}

}  // namespace
}  // namespace quovan::test::desktop
