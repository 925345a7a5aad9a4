// Keeping the hub in view: what each failure makes of the hub (offline, a refused certificate,
// another failure), the waits between tries, what the window and the status button show while
// the hub is away, and what brings it back. The page's process (a page that keeps crashing, one
// that stops answering) is page_process_test.cpp's. App and its page state against the recording
// platform, with the clock moved by hand; the tests read the state that results (the notice, the
// status button, the timers, the loads and the process each went to), not the order of the calls
// that made it.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/web/page_state_fixture.h"

namespace quovan {
namespace {

using ::quovan::testing::LaunchedApp;
using namespace ::quovan::testing;

std::string load(const std::string& url) {
    return "web.loadRequest(\"" + url + "\", cache=0, timeout=60)";
}

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

Notice offline(std::optional<double> next, bool trying = false) {
    return {"Can\u2019t reach Quovan Hub",
            "\u201chub.example.com\u201d did not accept the connection.", "Try Again", next,
            trying};
}

TEST(PageStateRules, EachFailureOfAnInsidePageLeadsToItsCondition) {
    const std::pair<LoadError, Condition> cases[] = {
        {LoadError::hostNotFound, Condition::offline},
        {LoadError::connectionRefused, Condition::offline},
        {LoadError::timedOut, Condition::offline},
        {LoadError::networkUnreachable, Condition::offline},
        {LoadError::connectionLost, Condition::offline},
        {LoadError::proxyFailed, Condition::offline},
        {LoadError::badCertificate, Condition::untrusted},
        {LoadError::secureConnectionFailed, Condition::failed},
        {LoadError::tooManyRedirects, Condition::failed},
        {LoadError::badResponse, Condition::failed},
        {LoadError::other, Condition::failed},
        // Not the hub's failures: the engine's own handling.
        {LoadError::cancelled, Condition::shown},
        {LoadError::policy, Condition::shown},
        {LoadError::plugin, Condition::shown},
    };
    for (const auto& [error, condition] : cases) {
        SCOPED_TRACE(int(error));
        EXPECT_EQ(web::conditionFor(error), condition);
    }
}

TEST(PageStateRules, TheWaitsBeforeTheNextTry) {
    using Waits = std::vector<std::optional<long>>;
    const auto waits = [](Condition condition) {
        Waits out;
        for (int failed = 1; failed <= 9; ++failed) {
            const auto wait = web::nextTryAfter(condition, failed);
            out.push_back(wait ? std::optional<long>(wait->count()) : std::nullopt);
        }
        return out;
    };
    const Waits none(9, std::nullopt);
    EXPECT_EQ(waits(Condition::offline), (Waits{2, 4, 8, 16, 32, 60, 60, 60, 60}));
    EXPECT_EQ(waits(Condition::failed), (Waits{30, 60, 120, 240, 300, 300, 300, 300, 300}));
    // A refused certificate comes back on every try: no timer tries it, however long.
    EXPECT_EQ(waits(Condition::untrusted), none);
    EXPECT_EQ(waits(Condition::shown), none);
    EXPECT_EQ(waits(Condition::notResponding), none);
}

TEST(PageStateRules, EachFailureSaysWhatFailedInOneSentence) {
    const std::pair<LoadError, std::string> cases[] = {
        {LoadError::hostNotFound,
         "The address \u201chub.quovan.app\u201d could not be found; this computer may be "
         "offline."},
        {LoadError::networkUnreachable, "This computer is not connected to a network."},
        {LoadError::timedOut, "\u201chub.quovan.app\u201d did not answer in time."},
        {LoadError::tooManyRedirects,
         "\u201chub.quovan.app\u201d kept redirecting the page, so it never arrived."},
        {LoadError::secureConnectionFailed,
         "A secure connection to \u201chub.quovan.app\u201d could not be set up."},
        {LoadError::badResponse,
         "\u201chub.quovan.app\u201d sent an answer that could not be read."},
        {LoadError::other, "The page of \u201chub.quovan.app\u201d could not be loaded."},
    };
    for (const auto& [error, message] : cases) {
        EXPECT_EQ(web::failureMessage(error, "hub.quovan.app"), message);
    }
}

// Each fault is told apart, in the window's sentence and in the status button's few words, and
// the sentence says the connection was not made.
TEST(PageStateRules, EachCertificateFaultIsNamed) {
    const struct {
        CertificateFault fault;
        std::string says;  // in the sentence
        std::string note;  // beside the app's name on the status button
    } cases[] = {
        {CertificateFault::expired, "has expired (or this computer\u2019s clock is wrong)",
         "not available: expired certificate"},
        {CertificateFault::wrongHost, "is for another host",
         "not available: certificate for another host"},
        {CertificateFault::selfSigned, "offered a self-signed certificate",
         "not available: self-signed certificate"},
        {CertificateFault::unknownAuthority, "comes from an authority this computer does not trust",
         "not available: certificate from an unknown authority"},
        {CertificateFault::notYetValid, "is not valid yet",
         "not available: certificate not valid yet"},
        {CertificateFault::revoked, "has been revoked", "not available: revoked certificate"},
        {CertificateFault::insecure, "uses an insecure algorithm",
         "not available: insecure certificate"},
        {CertificateFault::unverified, "could not be verified",
         "not available: unverified certificate"},
    };
    std::set<std::string> sentences;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string sentence = web::certificateMessage(c.fault, "hub.quovan.app");
        EXPECT_NE(sentence.find(c.says), std::string::npos) << sentence;
        EXPECT_NE(sentence.find("\u201chub.quovan.app\u201d"), std::string::npos) << sentence;
        const std::string end = ", so the connection was not made.";
        EXPECT_EQ(sentence.substr(sentence.size() - std::min(sentence.size(), end.size())), end);
        EXPECT_TRUE(sentences.insert(sentence).second) << "told like another fault";
        LoadFailure failure{"https://hub.quovan.app/", LoadError::badCertificate, c.fault};
        EXPECT_EQ(web::statusNote(Condition::untrusted, failure), c.note);
    }
}

TEST_F(PageStateTest, WhichFailedLoadsShowTheNotice) {
    struct Case {
        std::string name;
        std::string url;
        LoadError error;
        bool notice;
    };
    const Case cases[] = {
        {"the hub, refused", kThread, LoadError::connectionRefused, true},
        {"the hub's name not found", "https://hub.example.com/", LoadError::hostNotFound, true},
        {"an inside account page, timed out", "https://accounts.google.com/signin",
         LoadError::timedOut, true},
        {"the hub, the connection lost", kThread, LoadError::connectionLost, true},
        {"the hub, cancelled by another load", kThread, LoadError::cancelled, false},
        {"the hub, stopped by a decision", kThread, LoadError::policy, false},
        {"the hub, the engine's media player took the load", kThread, LoadError::plugin, false},
        {"the hub, its certificate refused", kThread, LoadError::badCertificate, true},
        {"an inside account page, its certificate refused", "https://accounts.google.com/signin",
         LoadError::badCertificate, true},
        {"the hub, a redirect loop", kThread, LoadError::tooManyRedirects, true},
        {"the hub, a bad answer", kThread, LoadError::badResponse, true},
        {"the hub, any other failure", kThread, LoadError::other, true},
        {"another host, no network", "https://example.org/", LoadError::hostNotFound, false},
        {"another host, a redirect loop", "https://example.org/", LoadError::tooManyRedirects,
         false},
        {"a subdomain of the hub", "https://www.hub.example.com/", LoadError::timedOut, false},
        {"no host", "about:blank", LoadError::connectionRefused, false},
        {"not a URL", "", LoadError::connectionRefused, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchedApp fresh;
        EXPECT_EQ(fresh.app->didFailNavigation(LoadFailure{c.url, c.error}), c.notice);
        EXPECT_EQ(fresh.web().notice.has_value(), c.notice);
        EXPECT_EQ(fresh.platform.statusButton()->available, !c.notice);
        if (!c.notice) {
            // Nothing else changes either: no try planned, nothing loaded, nothing watched.
            EXPECT_EQ(fresh.platform.pendingTimers(), std::vector<double>{});
            EXPECT_EQ(fresh.web().loads.size(), 1u) << "only the hub at the launch";
            EXPECT_EQ(fresh.platform.systemObserver, nullptr);
            EXPECT_EQ(fresh.platform.statusButton()->note, "");
        }
    }
}

TEST_F(PageStateTest, OfflineTheNoticeCountsDownAndTheSameAddressIsTriedWithGrowingWaits) {
    status().title = " 4";
    launched.platform.app.dockBadge = 4;
    EXPECT_TRUE(fail(kThread, LoadError::connectionRefused));
    // The status button cannot pass for "nothing unread": its title and badge clear, and it says
    // offline beside them.
    EXPECT_FALSE(status().available);
    EXPECT_EQ(status().note, "offline");
    EXPECT_EQ(status().title, "");
    EXPECT_FALSE(launched.platform.app.dockBadge);
    EXPECT_NE(launched.platform.systemObserver, nullptr) << "the network's return is awaited";
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{2});
    EXPECT_EQ(notice(), offline(2));

    // Each wait ends in a try of the page the user was on; each failure doubles the next wait.
    for (long wait : {2, 4, 8, 16, 32, 60, 60}) {
        SCOPED_TRACE(wait);
        clear();
        launched.platform.advance(std::chrono::seconds(wait) - 1ms);
        EXPECT_EQ(loads(), std::vector<Load>{}) << "too early";
        EXPECT_EQ(notice(), offline(wait));
        launched.platform.advance(1ms);
        EXPECT_EQ(loads(), one(kThread, 1));
        // Asked afresh, not from the cache, with the hub's time limit.
        EXPECT_TRUE(contains(commands(), load(kThread)));
        EXPECT_EQ(notice(), offline(std::nullopt, true));
        EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
        EXPECT_FALSE(status().available);
        clear();
        EXPECT_TRUE(fail(kThread, LoadError::connectionRefused));
        const double next = double(std::min(wait * 2, 60L));
        EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{next});
        EXPECT_EQ(notice(), offline(next));
        EXPECT_EQ(loads(), std::vector<Load>{});
    }
    // The page comes: the notice goes, the button is itself again, nothing more is planned.
    clear();
    launched.app->didCommitNavigation();
    EXPECT_EQ(notice(), std::nullopt);
    EXPECT_TRUE(status().available);
    EXPECT_EQ(status().note, "");
    EXPECT_EQ(launched.platform.systemObserver, nullptr);
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
    // A later outage starts again from the shortest wait.
    clear();
    EXPECT_TRUE(fail(kThread, LoadError::connectionRefused));
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{2});
}

TEST_F(PageStateTest, TheNetworkComingBackOrAWakeUpTriesAtOnceButNeverTwoTriesTogether) {
    ASSERT_TRUE(fail(kThread, LoadError::hostNotFound));
    auto* observer = launched.platform.systemObserver;
    ASSERT_NE(observer, nullptr);

    // The network going away changes nothing.
    clear();
    const auto waiting = notice();
    observer->networkAvailabilityChanged(false);
    EXPECT_EQ(loads(), std::vector<Load>{});
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{2});
    EXPECT_EQ(notice(), waiting);

    // Back: a try at once, the waiting timer gone.
    observer->networkAvailabilityChanged(true);
    EXPECT_EQ(loads(), one(kThread, 1));
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
    EXPECT_TRUE(notice() && notice()->trying);
    // While it is under way, more triggers start nothing...
    clear();
    observer->networkAvailabilityChanged(true);
    observer->systemDidWake();
    EXPECT_EQ(loads(), std::vector<Load>{});
    // ...but since they came, the next try follows its failure at once.
    EXPECT_TRUE(fail(kThread, LoadError::hostNotFound));
    EXPECT_EQ(loads(), one(kThread, 1));
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});

    // After a plain failure the wait goes on growing (the triggers' tries counted).
    clear();
    EXPECT_TRUE(fail(kThread, LoadError::hostNotFound));
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{8});
    EXPECT_EQ(loads(), std::vector<Load>{});
    // A wake-up while waiting tries at once.
    clear();
    observer->systemDidWake();
    EXPECT_EQ(loads(), one(kThread, 1));
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});

    // Once the hub is back the system is no longer watched.
    launched.app->didCommitNavigation();
    EXPECT_EQ(launched.platform.systemObserver, nullptr);
}

TEST_F(PageStateTest, TheUserTriesAgainWheneverAskedAndReloadTriesTheFailedPage) {
    ASSERT_TRUE(fail(kThread, LoadError::timedOut));
    // The notice's button, and Reload from the menu, both try the page that failed now.
    clear();
    launched.web().notice->action();
    EXPECT_EQ(loads(), one(kThread, 1));
    // Even while a try is under way: the user is never ignored, and it is the failed page that
    // is tried, not a reload of whatever the view holds.
    clear();
    launched.app->reloadPage();
    EXPECT_EQ(loads(), one(kThread, 1));
    // The first try, replaced, ends cancelled: that changes nothing.
    clear();
    const auto trying = notice();
    EXPECT_FALSE(fail(kThread, LoadError::cancelled));
    EXPECT_EQ(loads(), std::vector<Load>{});
    EXPECT_EQ(notice(), trying);
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
    EXPECT_EQ(condition(), Condition::offline);
}

TEST_F(PageStateTest, ARefusedCertificateIsNeverLetThroughAndOnlyTriedWhenSomethingChanged) {
    status().title = " 4";
    launched.platform.app.dockBadge = 4;
    EXPECT_TRUE(fail(kThread, LoadError::badCertificate, CertificateFault::expired));
    EXPECT_EQ(condition(), Condition::untrusted);
    EXPECT_EQ(status().note, "not available: expired certificate");
    EXPECT_EQ(status().title, "");
    EXPECT_FALSE(launched.platform.app.dockBadge);
    // What the window says: which fault, that nothing was connected, and one way on: trying
    // again. Nothing counts down; the notice says what brings the next try.
    EXPECT_EQ(notice(),
              (Notice{"Can\u2019t verify Quovan Hub",
                      "The certificate of \u201chub.example.com\u201d has expired (or this "
                      "computer\u2019s clock is wrong), so the connection was not made.",
                      "Try Again", std::nullopt, false}));
    EXPECT_EQ(launched.web().notice->nextTryNote,
              "Tried again when the network changes or the computer wakes.");

    // No timer, however long the app is left.
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
    clear();
    launched.platform.advance(24h);
    EXPECT_EQ(loads(), std::vector<Load>{});
    // The network going away brings nothing; a change to a network does.
    auto* observer = launched.platform.systemObserver;
    ASSERT_NE(observer, nullptr);
    observer->networkAvailabilityChanged(false);
    EXPECT_EQ(loads(), std::vector<Load>{});
    observer->networkAvailabilityChanged(true);
    EXPECT_EQ(loads(), one(kThread, 1));
    EXPECT_TRUE(notice()->trying);
    // Another network offers another certificate: the notice and the status button say so.
    clear();
    EXPECT_TRUE(fail(kThread, LoadError::badCertificate, CertificateFault::wrongHost));
    EXPECT_EQ(status().note, "not available: certificate for another host");
    EXPECT_EQ(notice()->message,
              "The certificate \u201chub.example.com\u201d offered is for another host, so the "
              "connection was not made.");
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
    EXPECT_EQ(loads(), std::vector<Load>{});
    // A wake-up tries, and so does the user, through the notice or Reload: the same address,
    // asked afresh, each time.
    observer->systemDidWake();
    EXPECT_EQ(loads(), one(kThread, 1));
    EXPECT_TRUE(contains(commands(), load(kThread)));
    EXPECT_TRUE(fail(kThread, LoadError::badCertificate, CertificateFault::wrongHost));
    clear();
    launched.web().notice->action();
    EXPECT_EQ(loads(), one(kThread, 1));
    EXPECT_TRUE(fail(kThread, LoadError::badCertificate, CertificateFault::wrongHost));
    clear();
    launched.app->reloadPage();
    EXPECT_EQ(loads(), one(kThread, 1));
    EXPECT_EQ(condition(), Condition::untrusted);
    // A certificate that verifies at last: the page commits, and the hub is itself again.
    launched.app->didCommitNavigation();
    EXPECT_EQ(condition(), Condition::shown);
    EXPECT_EQ(status().note, "");
    EXPECT_EQ(launched.platform.systemObserver, nullptr);
}

TEST_F(PageStateTest, AnotherHostsPageWithARefusedCertificateIsToldAndTheUserGoesBack) {
    const std::string other = "https://sso.example.org/login";
    status().title = " 4";
    clear();
    EXPECT_TRUE(fail(other, LoadError::badCertificate, CertificateFault::wrongHost));
    EXPECT_EQ(notice(),
              (Notice{"Can\u2019t verify sso.example.org",
                      "The certificate \u201csso.example.org\u201d offered is for another host, so "
                      "the connection was not made.",
                      "Go Back", std::nullopt, false}));
    // The hub is not what failed: its page is still there underneath, and still counted.
    EXPECT_TRUE(status().available);
    EXPECT_EQ(status().title, " 4");
    EXPECT_TRUE(poll());
    ASSERT_TRUE(launched.web().completeNext("5"));
    EXPECT_EQ(status().title, " 5");
    // Nothing is tried again, and nothing is watched for it.
    launched.platform.advance(1h);
    EXPECT_EQ(loads(), std::vector<Load>{});
    EXPECT_EQ(launched.platform.systemObserver, nullptr);
    // Its other failures keep the engine's own page.
    EXPECT_FALSE(fail(other, LoadError::hostNotFound));

    // The notice's button goes back to that page, as it was: nothing is loaded.
    launched.web().notice->action();
    EXPECT_EQ(launched.web().notice, std::nullopt);
    EXPECT_EQ(loads(), std::vector<Load>{});
    // So does a commit of another page, and the user's Reload (of the page underneath).
    ASSERT_TRUE(fail(other, LoadError::badCertificate));
    launched.app->didCommitNavigation();
    EXPECT_EQ(launched.web().notice, std::nullopt);
    ASSERT_TRUE(fail(other, LoadError::badCertificate));
    launched.app->reloadPage();
    EXPECT_EQ(launched.web().notice, std::nullopt);
    EXPECT_EQ(loads(), one("reload", 1));

    // While the hub itself is away, its own notice stays.
    ASSERT_TRUE(fail(kThread, LoadError::connectionRefused));
    EXPECT_FALSE(fail(other, LoadError::badCertificate));
    EXPECT_EQ(condition(), Condition::offline);
}

TEST_F(PageStateTest, AHubThatFailsOtherwiseIsTriedAgainLaterWithGrowingWaits) {
    EXPECT_TRUE(fail(kThread, LoadError::tooManyRedirects));
    EXPECT_EQ(condition(), Condition::failed);
    EXPECT_EQ(status().note, "not available: too many redirections");
    EXPECT_EQ(notice(),
              (Notice{"Can\u2019t load Quovan Hub",
                      "\u201chub.example.com\u201d kept redirecting the page, so it never "
                      "arrived.",
                      "Try Again", 30, false}));
    for (long wait : {30, 60, 120, 240, 300, 300}) {
        SCOPED_TRACE(wait);
        clear();
        launched.platform.advance(std::chrono::seconds(wait) - 1ms);
        EXPECT_EQ(loads(), std::vector<Load>{}) << "too early";
        launched.platform.advance(1ms);
        EXPECT_EQ(loads(), one(kThread, 1));
        EXPECT_TRUE(fail(kThread, LoadError::tooManyRedirects));
    }
    // The network's changes and wake-ups try at once here too.
    clear();
    launched.platform.systemObserver->systemDidWake();
    EXPECT_EQ(loads(), one(kThread, 1));
    // The hub answers with a page of its own (a 503 with its own text): that is shown.
    launched.app->didCommitNavigation();
    EXPECT_EQ(condition(), Condition::shown);
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
}

TEST_F(PageStateTest, AnotherTroubleOnATryTakesItsOwnNoticeAndWaitsFromItsFirst) {
    ASSERT_TRUE(fail(kThread, LoadError::connectionRefused));
    launched.platform.advance(2s);
    ASSERT_TRUE(fail(kThread, LoadError::connectionRefused));
    ASSERT_EQ(launched.platform.pendingTimers(), std::vector<double>{4});
    // The hub is reached, but loops: its own notice, from its first wait.
    launched.platform.advance(4s);
    EXPECT_TRUE(fail(kThread, LoadError::tooManyRedirects));
    EXPECT_EQ(condition(), Condition::failed);
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{30});
    // Then its certificate is refused: the timer goes.
    launched.platform.advance(30s);
    EXPECT_TRUE(fail(kThread, LoadError::badCertificate, CertificateFault::unknownAuthority));
    EXPECT_EQ(condition(), Condition::untrusted);
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
    // Then the network is away: offline again, from 2 seconds.
    launched.platform.systemObserver->networkAvailabilityChanged(true);
    EXPECT_TRUE(fail(kThread, LoadError::hostNotFound));
    EXPECT_EQ(condition(), Condition::offline);
    EXPECT_EQ(status().note, "offline");
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{2});
    // A try that a decision stops (it became a download) is no failure of the hub's: the page
    // the view holds is shown again.
    launched.platform.advance(2s);
    EXPECT_FALSE(fail(kThread, LoadError::policy));
    EXPECT_EQ(condition(), Condition::shown);
    EXPECT_EQ(launched.platform.pendingTimers(), std::vector<double>{});
}

TEST_F(PageStateTest, WhileTheHubIsAwayThePollAsksNothingAndKeepsTheDisplaysClear) {
    ASSERT_TRUE(fail(kThread, LoadError::connectionRefused));
    status().title = " 9";  // as if something had written it meanwhile
    launched.platform.app.dockBadge = 9;
    EXPECT_FALSE(poll());
    EXPECT_EQ(status().title, "");
    EXPECT_FALSE(launched.platform.app.dockBadge);
    EXPECT_FALSE(status().available);
    launched.app->didCommitNavigation();
    EXPECT_TRUE(poll());
}

}  // namespace
}  // namespace quovan
