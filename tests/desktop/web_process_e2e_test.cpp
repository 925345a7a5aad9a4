// The page's web process from outside: it runs confined in WebKit's sandbox, and when it dies the
// app brings the hub back. The real app on the local hub, under scripts/with-display.sh.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "desktop/desktop_support.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

// One unread poll is 5 seconds; allow for the page's own refresh and a slow machine.
constexpr auto kOnePoll = 7s;

std::string mountNamespaceOf(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error).string();
}

class WebProcessTest : public HubTest {
  protected:
    bool waitForLoads(int loads) {
        return waitUntil([&] { return hub.eventCount("loaded") >= loads; }, 30s);
    }
    bool waitForTitle(AppRun& app, const std::string& title) {
        return waitUntil([&] { return statusItemProperty(app.process().pid(), "Title") == title; },
                         kOnePoll);
    }
};

TEST_F(WebProcessTest, ThePageRunsConfinedAndSeesNothingOfTheHome) {
    // Something private in the home folder, where the app itself can read it.
    fs::create_directories(home);
    const fs::path secret = home / "private-notes.txt";
    std::ofstream(secret) << "not for pages\n";

    AppRun app(home, hub);
    ASSERT_TRUE(waitForLoads(1)) << "the hub page never loaded";
    std::set<pid_t> pages;
    ASSERT_TRUE(
        waitUntil([&] { return !(pages = webProcessesOf(app.process().pid())).empty(); }, 10s));

    const std::string appNamespace = mountNamespaceOf(app.process().pid());
    ASSERT_FALSE(appNamespace.empty());
    ASSERT_TRUE(fs::exists(secret));
    for (const pid_t page : pages) {
        SCOPED_TRACE("web process " + std::to_string(page));
        const fs::path root = "/proc/" + std::to_string(page) + "/root";
        EXPECT_NE(mountNamespaceOf(page), appNamespace);
        // Its root is readable from here (so the next check means something), it holds the
        // system's libraries, and the home folder's file is not in it.
        EXPECT_TRUE(fs::exists(root / "usr/lib"));
        EXPECT_FALSE(fs::exists(root / secret.relative_path()));
    }

    // And the page still works: its count reaches the status item.
    hub.setUnread("3");
    EXPECT_TRUE(waitForTitle(app, "Quovan Hub 3"));
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(WebProcessTest, AKilledWebProcessBringsTheHubBackUntilItDiesThreeTimesInAMinute) {
    AppRun app(home, hub);
    ASSERT_TRUE(waitForLoads(1)) << "the hub page never loaded";
    hub.setUnread("5");
    ASSERT_TRUE(waitForTitle(app, "Quovan Hub 5"));

    // Kills the page's process; answers whether there was one to kill.
    const auto killPage = [&] {
        std::set<pid_t> pages;
        if (!waitUntil([&] { return !(pages = webProcessesOf(app.process().pid())).empty(); },
                       10s)) {
            return false;
        }
        for (const pid_t page : pages) ::kill(page, SIGKILL);
        // Gone, so that the next look finds only processes started after this.
        return waitUntil(
            [&] {
                for (const pid_t page : webProcessesOf(app.process().pid())) {
                    if (pages.count(page) != 0) return false;
                }
                return true;
            },
            10s);
    };

    ASSERT_TRUE(killPage());
    // A count the dead page never saw: only a page loaded anew can report it.
    hub.setUnread("8");
    ASSERT_TRUE(waitForLoads(2)) << "the hub was not loaded again";
    EXPECT_TRUE(waitForTitle(app, "Quovan Hub 8"));

    // Two more deaths within the minute are each recovered...
    for (int loads = 3; loads <= 4; ++loads) {
        SCOPED_TRACE("death " + std::to_string(loads - 1));
        ASSERT_TRUE(killPage());
        ASSERT_TRUE(waitForLoads(loads)) << "the hub was not loaded again";
    }
    // ...the fourth is not: no reload, rather than a loop. One poll and more is long enough for
    // a reload to have reached the hub.
    ASSERT_TRUE(killPage());
    std::this_thread::sleep_for(kOnePoll);
    EXPECT_EQ(hub.eventCount("loaded"), 4);
    EXPECT_TRUE(webProcessesOf(app.process().pid()).empty());
    // The window says the hub stopped, and so does the status item, which shows no count.
    const pid_t pid = app.process().pid();
    EXPECT_EQ(statusItemProperty(pid, "IconName"), "quovan-hub-offline");
    EXPECT_NE(statusItemValue(pid, "ToolTip").find("Quovan Hub \u2014 stopped"), std::string::npos)
        << statusItemValue(pid, "ToolTip");
    EXPECT_EQ(statusItemProperty(pid, "Title"), "Quovan Hub");
    screenshot("stopped-notice.png");

    // The user's Reload brings it back at once.
    const auto windows = findWindows();
    ASSERT_FALSE(windows.empty());
    xdotool({"windowactivate", "--sync", windows.front()});
    xdotool({"key", "--clearmodifiers", "ctrl+r"});
    ASSERT_TRUE(waitForLoads(5)) << "Reload did not bring the hub back";
    EXPECT_TRUE(waitUntil([&] { return statusItemProperty(pid, "IconName") == "quovan-hub"; }, 5s));
    EXPECT_TRUE(waitForTitle(app, "Quovan Hub 8"));
    EXPECT_EQ(app.quit(), 0);
}

}  // namespace
}  // namespace quovan::test::desktop
