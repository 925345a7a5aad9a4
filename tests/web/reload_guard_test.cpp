// Bringing the page back after its web content process ends on its own: the guard's rule over
// time as a table, and App carrying it out against the recording platform.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "shell/app.h"
#include "web/reload_guard.h"

namespace quovan {
namespace {

using namespace std::chrono_literals;
using platform::WebContentProcessTermination;
using Clock = std::chrono::steady_clock;

TEST(ReloadGuardTest, AllowsThreeReloadsInAnyMinute) {
    struct Case {
        std::string name;
        std::vector<std::chrono::milliseconds> crashes;  // since the start
        std::vector<bool> reloads;                       // the guard's answer to each
    };
    const Case cases[] = {
        {"three quick crashes all reload", {0s, 1s, 2s}, {true, true, true}},
        {"the fourth within the minute does not", {0s, 1s, 2s, 3s}, {true, true, true, false}},
        {"nor a fifth within it", {0s, 1s, 2s, 3s, 59s}, {true, true, true, false, false}},
        {"a minute after the oldest reload, one more (refusals do not count)",
         {0s, 1s, 2s, 3s, 60s},
         {true, true, true, false, true}},
        {"the window slides: the second reload still counts",
         {0s, 1s, 2s, 60s, 60500ms},
         {true, true, true, true, false}},
        {"crashes spread wider than the window never stop",
         {0s, 30s, 60s, 90s, 120s, 150s},
         {true, true, true, true, true, true}},
        {"a quiet minute clears the count",
         {0s, 1s, 2s, 3s, 200s, 201s, 202s, 203s},
         {true, true, true, false, true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.crashes.size(), c.reloads.size());
        web::ReloadGuard guard;
        const Clock::time_point start{1h};
        for (std::size_t i = 0; i < c.crashes.size(); ++i) {
            EXPECT_EQ(guard.allow(start + c.crashes[i]), c.reloads[i]) << "crash " << i + 1;
        }
    }
}

class AppRecoveryTest : public ::testing::Test {
  protected:
    AppRecoveryTest() {
        std::string error;
        settings = *makeSettings("https://hub.quovan.app/inbox", error);
        app = std::make_unique<App>(settings, platform);
        app->applicationDidFinishLaunching();
        platform.recorder.clear();
    }

    // The loads the end of the process leads to, at `at` on the platform's clock.
    std::vector<std::string> terminate(WebContentProcessTermination reason,
                                       std::chrono::seconds at) {
        platform.clock = Clock::time_point{at};
        platform.recorder.clear();
        platform.web->navigationDelegate->webContentProcessDidTerminate(reason);
        return platform.recorder.startingWith("web.loadRequest(");
    }

    Settings settings;
    fake::FakePlatform platform;
    std::unique_ptr<App> app;
};

TEST_F(AppRecoveryTest, LoadsTheHubAgainAfterACrashOrTheMemoryLimitUntilTheGuardSaysStop) {
    const std::vector<std::string> load{
        "web.loadRequest(\"https://hub.quovan.app/inbox\", cache=0, timeout=60)"};
    const std::vector<std::string> nothing;
    // The hub itself, not a reload of whatever page the view was on.
    EXPECT_EQ(terminate(WebContentProcessTermination::crashed, 10s), load);
    EXPECT_EQ(terminate(WebContentProcessTermination::exceededMemoryLimit, 11s), load);
    EXPECT_EQ(terminate(WebContentProcessTermination::crashed, 12s), load);
    // A fourth end within the minute loads nothing: no loop of loads (the window says the hub
    // stopped instead).
    EXPECT_EQ(terminate(WebContentProcessTermination::crashed, 13s), nothing);
    EXPECT_TRUE(platform.web->notice);
    EXPECT_EQ(terminate(WebContentProcessTermination::exceededMemoryLimit, 69s), nothing);
    // A minute after the first reload, the page comes back again.
    EXPECT_EQ(terminate(WebContentProcessTermination::crashed, 70s), load);
    // The clock was read for each decision.
    EXPECT_EQ(platform.recorder.calls.front(), "? now -> 70000ms");
}

TEST_F(AppRecoveryTest, TheUserCanStillReloadABlankView) {
    for (auto at : {1s, 2s, 3s, 4s}) terminate(WebContentProcessTermination::crashed, at);
    platform.recorder.clear();
    app->reloadPage();
    EXPECT_EQ(platform.recorder.commands().front(), "web.reload()");
    EXPECT_TRUE(platform.recorder.startingWith("web.loadRequest(").empty());
}

}  // namespace
}  // namespace quovan
