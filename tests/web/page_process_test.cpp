// The page state for the page's process: the crash guard giving up and its one more try, a page
// that leaves the unread poll unanswered, one that waits on the user's dialog, the engine's own
// verdict, Reload and a try that end a process slow to answer, and a process that dies while the
// hub is away. App and its page state against the recording platform, with the clock moved by
// hand.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/web/page_state_fixture.h"

namespace quovan {
namespace {

using ::quovan::testing::LaunchedApp;
using namespace ::quovan::testing;

TEST_F(PageStateTest, WhenTheGuardGivesUpTheWindowSaysTheHubStoppedAndTriesOnceMoreAMinuteLater) {
    const auto crash = [&] {
        launched.app->webContentProcessDidTerminate(
            platform::WebContentProcessTermination::crashed);
    };
    for (auto at : {1s, 2s, 3s}) {
        launched.platform.clock = std::chrono::steady_clock::time_point{at};
        crash();
    }
    clear();
    launched.platform.clock = std::chrono::steady_clock::time_point{4s};
    crash();
    EXPECT_EQ(loads(), std::vector<Load>{});
    EXPECT_EQ(condition(), Condition::stopped);
    EXPECT_EQ(status().note, "stopped");
    EXPECT_EQ(launched.web().notice->buttonTitle, "Reload");
    EXPECT_EQ(launched.web().notice->nextTryInSeconds, 60);
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{60});
    EXPECT_EQ(launched.platform.systemObserver, nullptr);  // no network to wait for

    // A minute later, once more: the hub itself.
    clear();
    launched.platform.advance(60s);
    EXPECT_EQ(loads(), one(kHub, 1));
    EXPECT_TRUE(launched.web().notice->trying);
    launched.app->didCommitNavigation();
    EXPECT_EQ(condition(), Condition::shown);
}

TEST_F(PageStateTest, TheUserCanReloadAStoppedHub) {
    for (auto at : {1s, 2s, 3s, 4s}) {
        launched.platform.clock = std::chrono::steady_clock::time_point{at};
        launched.app->webContentProcessDidTerminate(
            platform::WebContentProcessTermination::crashed);
    }
    clear();
    launched.web().notice->action();
    EXPECT_EQ(loads(), one("reload", 1));
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
}

TEST_F(PageStateTest, APageThatLeavesThePollUnansweredForTenSecondsIsNotResponding) {
    ASSERT_TRUE(poll());  // at 0 s, never answered
    launched.platform.clock += 5s;
    ASSERT_TRUE(poll());
    EXPECT_EQ(condition(), Condition::shown);
    launched.platform.clock += 5s;
    EXPECT_FALSE(poll());  // finds it hung, and asks no more
    EXPECT_EQ(condition(), Condition::notResponding);
    EXPECT_EQ(status().note, "not responding");
    EXPECT_EQ(status().title, "");
    EXPECT_FALSE(launched.web().notice->nextTryInSeconds);  // no try of its own

    // Reload ends the hung process first: a reload would wait on it.
    clear();
    launched.app->reloadPage();
    EXPECT_EQ(loads(), one("reload", 2)) << "a reload asked of the hung process";
    EXPECT_TRUE(launched.web().notice->trying);
    // The ended process's questions fail now: that is no answer from the new one.
    ASSERT_TRUE(launched.web().completeNext(std::nullopt));
    EXPECT_EQ(condition(), Condition::notResponding);
    launched.app->didCommitNavigation();
    EXPECT_EQ(condition(), Condition::shown);
    // The new page is watched afresh: the old process's last failed question does not count as
    // the new page's answer.
    ASSERT_TRUE(poll());
    ASSERT_TRUE(launched.web().completeNext(std::nullopt));
    launched.platform.clock += 5s;
    EXPECT_TRUE(poll());
    launched.platform.clock += 5s;
    EXPECT_FALSE(poll());
    EXPECT_EQ(condition(), Condition::notResponding);
}

TEST_F(PageStateTest, APageThatAnswersAtLastIsShownAgain) {
    ASSERT_TRUE(poll());
    launched.platform.clock += 5s;
    ASSERT_TRUE(poll());
    launched.platform.clock += 5s;
    ASSERT_FALSE(poll());
    ASSERT_EQ(condition(), Condition::notResponding);
    ASSERT_TRUE(launched.web().completeNext("3"));
    EXPECT_EQ(condition(), Condition::shown);
    EXPECT_EQ(status().title, " 3");
}

TEST_F(PageStateTest, APageWaitingOnTheUsersDialogIsNotHung) {
    ASSERT_TRUE(poll());
    launched.app->pageWaitsOnDialog();
    for (int i = 0; i < 4; ++i) {
        launched.platform.clock += 5s;
        ASSERT_TRUE(poll());
    }
    EXPECT_EQ(condition(), Condition::shown);
    // Nor is a slow answer then a reason to end its process.
    clear();
    launched.app->reloadPage();
    EXPECT_EQ(loads(), one("reload", 1));
    // Answered (the dialog closed): unanswered questions count again, from then.
    ASSERT_TRUE(launched.web().completeNext("0"));
    launched.platform.clock += 9s;
    ASSERT_TRUE(poll());
    EXPECT_EQ(condition(), Condition::shown);
    launched.platform.clock += 1s;
    EXPECT_FALSE(poll());
    EXPECT_EQ(condition(), Condition::notResponding);
}

TEST_F(PageStateTest, TheEnginesOwnVerdictCountsAfterTenSecondsUnlessItChangesItsMind) {
    clear();
    launched.app->webContentProcessResponsivenessChanged(false);
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{10});
    launched.platform.advance(9s);
    launched.app->webContentProcessResponsivenessChanged(true);
    launched.platform.advance(5s);
    EXPECT_EQ(condition(), Condition::shown);

    launched.app->webContentProcessResponsivenessChanged(false);
    launched.platform.advance(10s);
    EXPECT_EQ(condition(), Condition::notResponding);
    launched.app->webContentProcessResponsivenessChanged(true);
    EXPECT_EQ(condition(), Condition::shown);
}

TEST_F(PageStateTest, ReloadEndsAProcessThatIsSlowToAnswerButNotAHealthyOne) {
    clear();
    launched.app->reloadPage();
    EXPECT_EQ(loads(), one("reload", 1));

    ASSERT_TRUE(poll());
    launched.platform.clock += 2s;
    clear();
    launched.app->reloadPage();
    EXPECT_EQ(loads(), one("reload", 1));
    launched.platform.clock += 1s;  // unanswered for 3 seconds
    clear();
    launched.app->reloadPage();
    EXPECT_EQ(loads(), one("reload", 2));
}

TEST_F(PageStateTest, ATryAtAPageInAHungProcessEndsItFirst) {
    launched.app->webContentProcessResponsivenessChanged(false);
    ASSERT_TRUE(fail(kThread, LoadError::connectionRefused));
    clear();
    launched.platform.advance(2s);
    EXPECT_EQ(loads(), one(kThread, 2)) << "a try asked of the hung process";
}

TEST_F(PageStateTest, AProcessThatDiesWhileTheHubIsAwayLoadsTheHubAsTheNextTry) {
    const struct {
        LoadError error;
        Condition condition;
        std::vector<double> nextWait;  // after the hub's load fails as the one before
    } cases[] = {
        {LoadError::connectionRefused, Condition::offline, {4}},
        {LoadError::badCertificate, Condition::untrusted, {}},
        {LoadError::tooManyRedirects, Condition::failed, {60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.error));
        LaunchedApp fresh;
        ASSERT_TRUE(fresh.app->didFailNavigation(LoadFailure{kThread, c.error}));
        const std::size_t before = fresh.web().loads.size();
        fresh.app->webContentProcessDidTerminate(platform::WebContentProcessTermination::crashed);
        ASSERT_EQ(fresh.web().loads.size(), before + 1);
        EXPECT_EQ(fresh.web().loads.back(), (Load{kHub, 1}));
        EXPECT_TRUE(fresh.web().notice && fresh.web().notice->trying);
        EXPECT_EQ(fresh.platform.pendingTimers(), std::vector<double>{});
        // Its failure plans the next try as any other.
        EXPECT_TRUE(fresh.app->didFailNavigation(LoadFailure{kHub, c.error}));
        EXPECT_EQ(fresh.platform.pendingTimers(), c.nextWait);
    }
}

}  // namespace
}  // namespace quovan
