/*
 * Tests how an AppearanceReport becomes dark, light or no preference, first by calling
 * prefersDarkStyle on a table of reports, then through a launched App. The App registers as
 * observer at launch, works out the style for each report it receives, and calls the platform only
 * when the result differs from the last one.
 */
#include <gtest/gtest.h>

#include "shell/appearance.h"
#include "tests/shell/launched_app.h"

namespace quovan {
namespace {

using platform::AppearanceReport;
using ::quovan::testing::LaunchedApp;

// Which source wins and what each value means. none: the toolkit's own choice.
TEST(Appearance, TheUsersThemeThenThePortalThenGnomesSettingDecide) {
    // The report's fields stand in order of portal value, GNOME setting and the user's theme. An
    // unset field passes the decision on to the next source; a set one ends it even when it yields
    // no preference, so {0u, "prefer-dark", {}} gives none rather than dark.
    struct Row {
        const char* what;
        AppearanceReport report;
        std::optional<bool> dark;
    };
    const std::vector<Row> rows = {
        {"nothing said", {}, std::nullopt},
        {"portal dark", {1u, {}, {}}, true},
        {"portal light", {2u, {}, {}}, false},
        {"portal without a preference", {0u, {}, {}}, std::nullopt},
        {"portal value unknown to us", {7u, {}, {}}, std::nullopt},
        {"gnome dark", {{}, "prefer-dark", {}}, true},
        {"gnome light", {{}, "prefer-light", {}}, false},
        {"gnome default", {{}, "default", {}}, std::nullopt},
        {"gnome value unknown to us", {{}, "dark", {}}, std::nullopt},
        {"the portal beats gnome", {2u, "prefer-dark", {}}, false},
        {"the portal's no preference beats gnome too", {0u, "prefer-dark", {}}, std::nullopt},
        {"the user's theme beats the portal", {1u, {}, "Adwaita"}, std::nullopt},
        {"the user's dark theme is left to the toolkit",
         {2u, "prefer-light", "Adwaita:dark"},
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(prefersDarkStyle(row.report), row.dark);
    }
}

// The app follows from the start, applies each change at once, and says nothing twice.
TEST(Appearance, TheAppFollowsEveryChangeOnce) {
    LaunchedApp launched;
    auto* observer = launched.platform.appearanceObserver;
    ASSERT_NE(observer, nullptr);
    observer->appearanceChanged({{}, "prefer-dark", {}});  // before the portal answers
    observer->appearanceChanged({1u, "prefer-dark", {}});  // the portal agrees
    observer->appearanceChanged({2u, "prefer-dark", {}});
    observer->appearanceChanged({0u, "prefer-dark", {}});
    observer->appearanceChanged({0u, "prefer-dark", {}});
    observer->appearanceChanged({1u, {}, "Adwaita"});
    // Six reports lead to three calls. The second is dark again and the fifth none again; the
    // sixth has a portal value of dark, but the named theme turns it into none, which is already
    // in force.
    EXPECT_EQ(launched.calls(), (std::vector<std::string>{
                                    "app.setPrefersDarkStyle(dark)",
                                    "app.setPrefersDarkStyle(light)",
                                    "app.setPrefersDarkStyle(none)",
                                }));

    launched.app.reset();
    EXPECT_EQ(launched.platform.appearanceObserver, nullptr) << "nothing reaches a gone App";
}

}  // namespace
}  // namespace quovan
