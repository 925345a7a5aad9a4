/*
 * Checks the menu that launch installs, first entry by entry and then by running some of its
 * items. Each top-level entry is an untitled holder whose submenu carries the title and the real
 * items. Items with a target call into the App, while the others carry only an action name. The
 * menu is read from the fake platform, which still holds it after the App is destroyed.
 */
#include <gtest/gtest.h>

#include "tests/shell/launched_app.h"

namespace quovan {
namespace {

// The command modifier's mask, as menu items carry it (with shift: 0x120000).
constexpr unsigned long kCommandKeyMask = 0x100000;
using ::quovan::testing::LaunchedApp;

struct Row {
    std::string title;
    std::string action;
    std::string key;
    unsigned long mask;
    bool targetsApp;
    bool separator;
};

// The defaults describe the commonest row, a command shortcut without an App target. An item with
// no shortcut, such as Start at Login, still carries the command mask.
Row item(std::string title, std::string action, std::string key,
         unsigned long mask = kCommandKeyMask, bool targetsApp = false) {
    return Row{std::move(title), std::move(action), std::move(key), mask, targetsApp, false};
}
Row separator() {
    Row r{};
    r.separator = true;
    return r;
}

TEST(MainMenu, HoldsExactlyTheItemsItemByItem) {
    LaunchedApp launched;
    ASSERT_TRUE(launched.platform.app.mainMenu);
    const platform::Menu& main = *launched.platform.app.mainMenu;
    EXPECT_EQ(main.title, "");

    // Redo has its shift in the capital "Z" and keeps the plain command mask, whereas the collapse
    // item has a small "k" and shift in its mask.
    const std::vector<std::pair<std::string, std::vector<Row>>> expected = {
        {"",
         {item("Start at Login", "toggleStartAtLogin", "", kCommandKeyMask, true), separator(),
          item("Hide Quovan Hub", "hide:", "h"), separator(),
          item("Quit Quovan Hub", "terminate:", "q")}},
        {"Edit",
         {item("Undo", "undo:", "z"), item("Redo", "redo:", "Z"), separator(),
          item("Cut", "cut:", "x"), item("Copy", "copy:", "c"), item("Paste", "paste:", "v"),
          item("Select All", "selectAll:", "a")}},
        {"View",
         {item("Collapse or expand", "toggleCollapse", "k", 0x120000, true),
          item("Reload", "reloadPage", "r", kCommandKeyMask, true),
          item("Back", "goBack", "[", kCommandKeyMask, true), separator(),
          item("Zoom In", "zoomIn", "+", kCommandKeyMask, true),
          item("Zoom Out", "zoomOut", "-", kCommandKeyMask, true),
          item("Actual Size", "actualSize", "0", kCommandKeyMask, true)}},
        {"Window",
         {item("Minimize", "performMiniaturize:", "m"), item("Close", "performClose:", "w")}},
    };
    ASSERT_EQ(main.items.size(), expected.size());
    for (size_t m = 0; m < expected.size(); ++m) {
        const platform::MenuItem& holder = main.items[m];
        SCOPED_TRACE("menu " + expected[m].first);
        EXPECT_EQ(holder.title, "");
        EXPECT_EQ(holder.action, "");
        EXPECT_FALSE(holder.target);
        // An assertion, not an expectation, because the lines below dereference the submenu; the
        // size check after it likewise keeps the index into the expected rows in range.
        ASSERT_TRUE(holder.submenu);
        EXPECT_EQ(holder.submenu->title, expected[m].first);
        const auto& items = holder.submenu->items;
        ASSERT_EQ(items.size(), expected[m].second.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const Row& want = expected[m].second[i];
            SCOPED_TRACE("item " + std::to_string(i) + " " + want.title);
            EXPECT_EQ(items[i].separator, want.separator);
            EXPECT_FALSE(items[i].submenu);
            // The expected separator row has empty strings and a zero mask, so its other fields
            // say nothing worth comparing.
            if (want.separator) continue;
            EXPECT_EQ(items[i].title, want.title);
            EXPECT_EQ(items[i].action, want.action);
            EXPECT_EQ(items[i].keyEquivalent, want.key);
            EXPECT_EQ(items[i].modifierMask.bits(), want.mask);
            EXPECT_EQ(static_cast<bool>(items[i].target), want.targetsApp);
        }
    }
}

// Index 2 is the View menu. Separators count as items, so 0 to 2 are collapse, reload and back,
// and 3 is a separator.
const platform::MenuItem& viewItem(LaunchedApp& launched, size_t index) {
    return launched.platform.app.mainMenu->items[2].submenu->items[index];
}

TEST(MainMenu, ViewItemsReachTheAppAndNothingOnceItIsGone) {
    LaunchedApp launched;
    viewItem(launched, 0).target();
    EXPECT_TRUE(launched.app->collapsed());
    viewItem(launched, 0).target();
    EXPECT_FALSE(launched.app->collapsed());

    launched.platform.recorder.clear();
    viewItem(launched, 1).target();
    viewItem(launched, 2).target();  // enabled even with no earlier page
    EXPECT_EQ(launched.calls(),
              (std::vector<std::string>{"web.reload()", "? web.canGoBack -> false"}));

    // The installed menu outlives the App here: its items must not reach a dead App.
    launched.app.reset();
    // Destroying the App records a call of its own, the removal of its appearance observer, which
    // would otherwise fail the check for silence.
    launched.platform.recorder.clear();
    for (size_t i = 0; i < 3; ++i) viewItem(launched, i).target();
    EXPECT_TRUE(launched.calls().empty());
}

}  // namespace
}  // namespace quovan
