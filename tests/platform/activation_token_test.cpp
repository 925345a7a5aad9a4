/*
 * Checks two rules on activation strings through tables of inputs: whether a token can be used at
 * all, and which X11 time a startup id carries. The two are tested apart, so a token may be usable
 * and still have no time, as "kwin-3" is in both tables.
 */
#include "platform/gtk/rules/activation_token.h"

#include <gtest/gtest.h>

#include <string>

namespace quovan::gtk {
namespace {

TEST(ActivationToken, OnlyATokenTheDisplayCanCarryIsUsed) {
    struct Row {
        std::string token;
        bool usable;
    };
    // The limit is 1024 bytes inclusive. The row with a NUL gives its length, 7, since the literal
    // would otherwise end at "kwin".
    const Row rows[] = {
        {"kwin-3", true},
        {"873526978c9c775b3e61e72e54b33463", true},  // wlroots'
        {"quovan-notification-12-host-app_TIME4811203", true},
        {"", false},
        {std::string(1024, 'a'), true},
        {std::string(1025, 'a'), false},
        {"kwin-3\n", false},
        {std::string("kwin\0-3", 7), false},
        {"tab\tinside", false},
        {"caf\xc3\xa9", true},  // UTF-8 text
    };
    for (const auto& row : rows) {
        // Cut so that the long rows don't flood a failure message.
        SCOPED_TRACE(row.token.substr(0, 40));
        EXPECT_EQ(usableActivationToken(row.token), row.usable);
    }
}

TEST(ActivationToken, AStartupIdsTimeIsItsLastTimeField) {
    struct Row {
        std::string id;
        std::optional<std::uint32_t> time;
    };
    const Row rows[] = {
        {"launcher-12-host-quovan_TIME4811203", 4811203u},
        {"_TIME77", 77u},
        {"a_TIME1_TIME2", 2u},
        {"kde_TIME_x_TIME99", 99u},
        {"kwin-3", std::nullopt},
        {"launcher_TIME", std::nullopt},
        {"launcher_TIME0", std::nullopt},
        {"launcher_TIME12x", std::nullopt},
        {"launcher_TIME-5", std::nullopt},
        {"launcher_TIME99999999999", std::nullopt},  // beyond X11's 32-bit time
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(startupIdTime(row.id), row.time);
    }
}

}  // namespace
}  // namespace quovan::gtk
