// Who is asked for a user name and password, how many refused tries each proxy or site gets,
// what is kept, and what the window shows while a proxy waits for the user: the guard as tables,
// then App against the recording platform.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/shell/launched_app.h"
#include "web/authentication.h"

namespace quovan {
namespace {

using platform::AuthenticationAction;
using platform::AuthenticationChallenge;
using platform::AuthenticationScheme;
using platform::CredentialPersistence;
using ::quovan::testing::hubSettings;
using ::quovan::testing::LaunchedApp;

// Repeated calls give the same host, port and realm, so the guard takes them for one and the same
// space. Only the retry flag differs, which says that the credential given before was refused.
AuthenticationChallenge proxy(bool retry = false) {
    return {true, "proxy.corp.example", 3128, "Corp Proxy", AuthenticationScheme::basic, retry};
}

// Like proxy, but for a web site, with the host left open so that tests can compare the hub with
// other hosts.
AuthenticationChallenge site(const std::string& host, bool retry = false) {
    return {false, host, 443, "Hub", AuthenticationScheme::basic, retry};
}

// Gives actions as words, so that a failed comparison prints "ask" or "wait" instead of a number.
// The switch has no default, which lets a compiler warn when a new action has no name here.
const char* nameOf(AuthenticationAction action) {
    switch (action) {
        case AuthenticationAction::ask:
            return "ask";
        case AuthenticationAction::cancel:
            return "cancel";
        case AuthenticationAction::wait:
            return "wait";
        case AuthenticationAction::withoutCertificate:
            return "withoutCertificate";
    }
    return "?";
}

TEST(AuthenticationGuardTest, WhoIsAskedOnTheFirstChallenge) {
    struct Row {
        const char* why;
        AuthenticationChallenge challenge;
        AuthenticationAction expected;
    };
    // Takes the challenge by value and returns the changed copy, so a row can vary the scheme
    // alone.
    auto with = [](AuthenticationChallenge c, AuthenticationScheme scheme) {
        c.scheme = scheme;
        return c;
    };
    // Two things decide. The scheme comes first: Kerberos, server trust and client certificates
    // are not asked about even for a proxy or the hub. Then a proxy is asked about, and a site
    // only if its host is exactly the hub's; "xhub.example.com" would get through a comparison of
    // endings.
    const Row rows[] = {
        {"a proxy, whatever the page", proxy(), AuthenticationAction::ask},
        {"a proxy by digest", with(proxy(), AuthenticationScheme::digest),
         AuthenticationAction::ask},
        {"a proxy by NTLM", with(proxy(), AuthenticationScheme::ntlm), AuthenticationAction::ask},
        {"a proxy whose scheme the engine does not name",
         with(proxy(), AuthenticationScheme::other), AuthenticationAction::ask},
        {"the hub itself", site("hub.example.com"), AuthenticationAction::ask},
        {"an account host, inside but not the hub", site("accounts.google.com"),
         AuthenticationAction::cancel},
        {"another site, e.g. a frame in the hub's page", site("evil.example"),
         AuthenticationAction::cancel},
        {"a host that only ends like the hub's", site("xhub.example.com"),
         AuthenticationAction::cancel},
        {"Kerberos: no password helps", with(proxy(), AuthenticationScheme::negotiate),
         AuthenticationAction::cancel},
        {"a server trust question",
         with(site("hub.example.com"), AuthenticationScheme::serverTrust),
         AuthenticationAction::cancel},
        {"a client certificate: the app has none",
         with(site("hub.example.com"), AuthenticationScheme::clientCertificate),
         AuthenticationAction::withoutCertificate},
        {"a client certificate's PIN", with(proxy(), AuthenticationScheme::clientCertificatePin),
         AuthenticationAction::withoutCertificate},
    };
    const Settings settings = hubSettings();
    for (const auto& row : rows) {
        // A new guard for each row keeps refusals and cancels of one challenge from changing the
        // next decision.
        web::AuthenticationGuard guard(settings);
        const auto decision = guard.decide(row.challenge);
        EXPECT_STREQ(nameOf(decision.action), nameOf(row.expected)) << row.why;
        // The persistence is compared only when the user is asked, as no credential comes from the
        // other actions.
        if (decision.action == AuthenticationAction::ask) {
            EXPECT_EQ(decision.persistence, CredentialPersistence::forSession)
                << row.why << ": kept for the run, never on disk";
        }
    }
}

// The engine asks again, as a retry, each time a credential was refused. The user gets three
// tries in all; then a site is refused and a proxy's request waits, until the user asks for the
// page again.
TEST(AuthenticationGuardTest, ThreeRefusedTriesEndTheQuestionsUntilTheUserAsksAgain) {
    const Settings settings = hubSettings();
    struct Row {
        AuthenticationChallenge first, retry;
        AuthenticationAction afterThree;
    };
    // The same steps run for a proxy and for the hub, which differ in the end state: the proxy's
    // request is held with wait, the site's is cancelled.
    for (const Row& row : {Row{proxy(), proxy(true), AuthenticationAction::wait},
                           Row{site("hub.example.com"), site("hub.example.com", true),
                               AuthenticationAction::cancel}}) {
        web::AuthenticationGuard guard(settings);
        std::vector<std::string> seen;
        seen.push_back(nameOf(guard.decide(row.first).action));
        guard.given(row.first, "ann");
        // The first challenge above is the first try. The retries at i = 0 and i = 1 report
        // refusals one and two and ask again; at i = 2 the third refusal ends it, so seen holds
        // three times "ask" and then the final action.
        for (int i = 0; i < 3; ++i) {
            const auto decision = guard.decide(row.retry);
            seen.push_back(nameOf(decision.action));
            if (decision.action == AuthenticationAction::ask) guard.given(row.retry, "ann");
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"ask", "ask", "ask", nameOf(row.afterThree)}));
        // Only a proxy is reported as waiting; a refused site leaves nothing held.
        EXPECT_EQ(guard.proxyWaiting().has_value(), row.first.forProxy);
        // Further requests of the same space are not asked about either.
        EXPECT_STREQ(nameOf(guard.decide(row.first).action), nameOf(row.afterThree));

        // Starting over clears the refusals and the waiting proxy but keeps the user name.
        guard.startOver();
        EXPECT_FALSE(guard.proxyWaiting());
        // Even a challenge marked as a retry is asked about now, because the count begins anew.
        const auto again = guard.decide(row.retry);
        EXPECT_STREQ(nameOf(again.action), "ask");
        EXPECT_EQ(again.question.userName, "ann") << "the user name given last is filled in";
    }
}

// One cancel is enough to stop the questions, without three refused tries. The proxy and the site
// are remembered apart, so the site is still asked about while the proxy waits.
TEST(AuthenticationGuardTest, ACancelledQuestionIsNotAskedAgainUntilTheUserAsks) {
    const Settings settings = hubSettings();
    web::AuthenticationGuard guard(settings);
    ASSERT_EQ(guard.decide(proxy()).action, AuthenticationAction::ask);
    EXPECT_EQ(guard.cancelled(proxy()), AuthenticationAction::wait)
        << "a refused proxy would never ask again in this run";
    // Stops the test here if nothing waits, since the next line reads through the optional.
    ASSERT_TRUE(guard.proxyWaiting());
    EXPECT_EQ(guard.proxyWaiting()->host, "proxy.corp.example");
    EXPECT_EQ(guard.decide(proxy()).action, AuthenticationAction::wait);

    ASSERT_EQ(guard.decide(site("hub.example.com")).action, AuthenticationAction::ask);
    EXPECT_EQ(guard.cancelled(site("hub.example.com")), AuthenticationAction::cancel);
    EXPECT_EQ(guard.decide(site("hub.example.com")).action, AuthenticationAction::cancel);

    // Another realm of the same proxy is a question of its own.
    auto otherRealm = proxy();
    // Host and port stay the same, so this shows that the realm is part of what the guard tells
    // spaces apart by.
    otherRealm.realm = "Other";
    EXPECT_EQ(guard.decide(otherRealm).action, AuthenticationAction::ask);

    // One call opens both questions again, the cancelled proxy's and the cancelled site's.
    guard.startOver();
    EXPECT_EQ(guard.decide(proxy()).action, AuthenticationAction::ask);
    EXPECT_EQ(guard.decide(site("hub.example.com")).action, AuthenticationAction::ask);
    guard.given(proxy(), "bob");
    EXPECT_FALSE(guard.proxyWaiting()) << "signed in: nothing waits";
}

// The message names the asking server and the detail quotes its realm. The realm is the server's
// own text, so it stands in quotation marks after "It says:" and cannot pass for the app's words.
TEST(AuthenticationGuardTest, TheQuestionNamesWhoAsksAndQuotesTheirWords) {
    struct Row {
        AuthenticationChallenge challenge;
        bool refused;
        const char* message;
        const char* detail;
    };
    // The address has colons of its own, so it needs brackets before the port: [fd00::1]:8080. The
    // empty realm must give an empty detail, not an empty quotation.
    AuthenticationChallenge ipv6{true, "fd00::1", 8080, "", AuthenticationScheme::basic, false};
    // A proxy is shown with its port, while the site on 443 is shown by host alone. After a
    // refusal that line comes first and the realm follows on the next one.
    const Row rows[] = {
        {proxy(), false,
         "The proxy server \u201cproxy.corp.example:3128\u201d asks for a user name and password.",
         "It says: \u201cCorp Proxy\u201d"},
        {proxy(true), true,
         "The proxy server \u201cproxy.corp.example:3128\u201d asks for a user name and password.",
         "The user name or password was not accepted.\nIt says: \u201cCorp Proxy\u201d"},
        {ipv6, false,
         "The proxy server \u201c[fd00::1]:8080\u201d asks for a user name and password.", ""},
        {site("hub.example.com"), false,
         "\u201chub.example.com\u201d asks for a user name and password.",
         "It says: \u201cHub\u201d"},
    };
    for (const auto& row : rows) {
        const auto question = web::authenticationQuestion(row.challenge, row.refused);
        EXPECT_EQ(question.title, "Authentication Required");
        EXPECT_EQ(question.message, row.message);
        EXPECT_EQ(question.detail, row.detail);
    }
}

// App: a proxy left waiting puts the app's notice in the window; its button, like Reload, asks
// again instead of loading the page anew, which would lose the request the proxy holds.
TEST(AppAuthenticationTest, AProxyThatWaitsIsToldAndSignInAsksAgain) {
    LaunchedApp launched;
    auto& web = launched.web();
    ASSERT_EQ(launched.app->decideAuthentication(proxy()).action, AuthenticationAction::ask);
    EXPECT_FALSE(web.notice) << "the question comes first";
    EXPECT_EQ(launched.app->authenticationCancelled(proxy()), AuthenticationAction::wait);
    ASSERT_TRUE(web.notice);
    EXPECT_EQ(web.notice->title, "Sign in to the proxy server");
    EXPECT_EQ(web.notice->message,
              "The proxy server \u201cproxy.corp.example:3128\u201d asks for a user name and "
              "password.");
    EXPECT_EQ(web.notice->buttonTitle, "Sign In");
    EXPECT_FALSE(web.notice->nextTryInSeconds) << "nothing to try again: the load is held";

    // The test fills in the held request by hand, as the recording view has no engine that would
    // hold one.
    web.waitingAuthentication = {proxy()};
    // Counted before the button is pressed, so that the checks below can tell asking again from
    // loading again.
    const auto loadsBefore = web.loads.size();
    web.notice->action();
    ASSERT_EQ(web.resumed.size(), 1u);
    EXPECT_EQ(web.resumed.back().action, AuthenticationAction::ask);
    EXPECT_EQ(web.loads.size(), loadsBefore) << "no new load of the page";

    // Giving the credential and then a committed page is the way a successful sign-in goes, and it
    // takes the notice away.
    launched.app->authenticationGiven(proxy(), "ann");
    launched.app->didCommitNavigation();
    EXPECT_FALSE(web.notice);

    // Refused three times in a row: waits again, told again; Reload asks again.
    launched.app->decideAuthentication(proxy(true));
    // Only the third refusal in a row has its answer checked, as that is the one that must wait.
    launched.app->decideAuthentication(proxy(true));
    EXPECT_EQ(launched.app->decideAuthentication(proxy(true)).action, AuthenticationAction::wait);
    ASSERT_TRUE(web.notice);
    web.waitingAuthentication = {proxy(true)};
    // Reload has to look for a held request first: here it resumes that one with the question and
    // the name "ann" filled in, and the number of loads stays the same.
    launched.app->reloadPage();
    EXPECT_EQ(web.resumed.back().action, AuthenticationAction::ask);
    EXPECT_EQ(web.resumed.back().question.userName, "ann");
    EXPECT_EQ(web.loads.size(), loadsBefore);

    // With nothing waiting, Reload reloads.
    launched.app->reloadPage();
    // The reload before took up the held request and loaded nothing, so this second one accounts
    // for the single added load.
    EXPECT_EQ(web.loads.size(), loadsBefore + 1);
}

}  // namespace
}  // namespace quovan
