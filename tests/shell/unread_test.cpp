/*
 * Follows the unread count from the page to the status item's title and the dock badge. A timer
 * makes App run a script in the page, the test answers it through the fake web view's queue of
 * pending reads, and the parsed number is written to both places. A read must be started before it
 * can be answered, and answers may come late, out of order or after the App is gone. The parser's
 * limits are also checked directly.
 */
#include "shell/unread.h"

#include <gtest/gtest.h>

#include "tests/shell/launched_app.h"

namespace quovan {
namespace {

using ::quovan::testing::LaunchedApp;

// Compared literally with the recorded call. The fallback in the script makes a page without the
// attribute, or with an empty one, answer "0".
const std::string kUnreadCall =
    "web.evaluateJavaScript(\"document.documentElement.dataset.unread || '0'\", completion)";

struct UnreadCase {
    const char* name;
    std::optional<std::string> result;  // none: the script failed or gave no string
    std::string title;
    // None means that the badge is cleared, which goes together with an empty title.
    std::optional<std::int64_t> badge;
};

TEST(Unread, PageTextReachesTheStatusTitleAndTheBadge) {
    // The whole text must be one decimal number that fits 64 bits, so "12abc" is not read as 12.
    // One leading plus is allowed and leading zeros fall away. Anything else, and any count that
    // is not above zero, shows nothing.
    const UnreadCase cases[] = {
        {"no string or an error", std::nullopt, "", std::nullopt},
        {"empty", "", "", std::nullopt},
        {"zero", "0", "", std::nullopt},
        {"three", "3", " 3", 3},
        {"plus sign", "+5", " 5", 5},
        {"leading zeros", "007", " 7", 7},
        {"forty-two", "42", " 42", 42},
        {"no grouping or cap", "1500", " 1500", 1500},
        {"negative", "-2", "", std::nullopt},
        {"minus zero", "-0", "", std::nullopt},
        {"plus zero", "+0", "", std::nullopt},
        {"space before", " 4", "", std::nullopt},
        {"space after", "4 ", "", std::nullopt},
        {"decimal point", "2.5", "", std::nullopt},
        {"exponent", "1e3", "", std::nullopt},
        {"hex", "0x10", "", std::nullopt},
        {"trailing letters", "12abc", "", std::nullopt},
        {"lone plus", "+", "", std::nullopt},
        {"lone minus", "-", "", std::nullopt},
        {"two signs", "+-5", "", std::nullopt},
        {"double minus", "--5", "", std::nullopt},
        {"non-ASCII digit", "\xd9\xa3", "", std::nullopt},
        {"largest 64-bit", "9223372036854775807", " 9223372036854775807", 9223372036854775807LL},
        {"largest with plus and zeros", "+009223372036854775807", " 9223372036854775807",
         9223372036854775807LL},
        {"one past the largest", "9223372036854775808", "", std::nullopt},
        {"far past the largest", "99999999999999999999999", "", std::nullopt},
        {"smallest 64-bit", "-9223372036854775808", "", std::nullopt},
        {"one below the smallest", "-9223372036854775809", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchedApp launched;
        // A badge from an earlier poll, so that clearing it shows.
        launched.platform.statusButton()->title = " 9";
        launched.platform.app.dockBadge = 9;

        launched.platform.fireTimers();
        // The old title and badge were set straight on the fakes, so the read is the only command
        // so far.
        EXPECT_EQ(launched.commands(), (std::vector<std::string>{kUnreadCall}));
        ASSERT_TRUE(launched.web().completeNext(c.result));

        EXPECT_EQ(launched.platform.statusButton()->title, c.title);
        EXPECT_EQ(launched.platform.app.dockBadge, c.badge);
        // Status first, then the badge: both written every time.
        const auto commands = launched.commands();
        // Must hold before the indexing below, hence ASSERT.
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[1].rfind("status.setTitle(", 0), 0u);
        EXPECT_EQ(commands[2].rfind("app.setDockBadge(", 0), 0u);
    }
}

// Overflow gives 0, while the smallest value is a valid number that the title hides for being
// negative.
TEST(Unread, SmallestValueParsesButShowsNothing) {
    EXPECT_EQ(parseUnread("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseUnread("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseUnread("9223372036854775808"), 0);
    EXPECT_EQ(unreadStatusTitle(INT64_MIN), "");
}

// The second answer is not compared with the first; the same value is written again.
TEST(Unread, EveryAnswerWritesBothEvenWhenUnchanged) {
    LaunchedApp launched;
    for (int i = 0; i < 2; ++i) {
        launched.platform.fireTimers();
        launched.web().completeNext("4");
    }
    EXPECT_EQ(launched.platform.recorder.startingWith("status.setTitle"),
              (std::vector<std::string>(2, "status.setTitle(\" 4\")")));
    EXPECT_EQ(launched.platform.recorder.startingWith("app.setDockBadge"),
              (std::vector<std::string>(2, "app.setDockBadge(4)")));
}

TEST(Unread, LastAnswerToArriveWins) {
    LaunchedApp launched;
    launched.platform.fireTimers();
    launched.platform.fireTimers();
    // The later read answers first.
    auto first = std::move(launched.web().pending.front());
    launched.web().pending.pop_front();
    launched.web().completeNext("2");
    first.done("7");
    EXPECT_EQ(launched.platform.statusButton()->title, " 7");
    EXPECT_EQ(launched.platform.app.dockBadge, 7);
}

TEST(Unread, AnswerAfterTheAppIsGoneStillSetsTheBadge) {
    LaunchedApp launched;
    launched.platform.fireTimers();
    auto pending = std::move(launched.web().pending.front());
    launched.app.reset();
    // Drops whatever was recorded while the App was destroyed, so only the late answer's effect
    // remains.
    launched.platform.recorder.clear();
    pending.done("5");
    EXPECT_EQ(launched.commands(), (std::vector<std::string>{"app.setDockBadge(5)"}));
}

// Built by hand because the fake must be told to leave out buttons before launch creates the
// status item. The missing title write must not stop the badge.
TEST(Unread, StatusItemWithoutButtonStillSetsTheBadge) {
    Settings settings = testing::hubSettings();
    fake::FakePlatform platform;
    platform.statusItemsHaveButtons = false;
    App app(settings, platform);
    app.applicationDidFinishLaunching();
    platform.recorder.clear();
    app.readUnread();
    platform.web->completeNext("12");
    EXPECT_EQ(platform.recorder.commands(),
              (std::vector<std::string>{kUnreadCall, "app.setDockBadge(12)"}));
}

}  // namespace
}  // namespace quovan
