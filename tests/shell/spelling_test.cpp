// The spelling languages: which dictionaries check text fields (the locale's, the user's choice,
// a dictionary removed since) as tables, and App's Edit menu choosing among the installed ones,
// kept for the next run.

#include <gtest/gtest.h>

#include "shell/spelling.h"
#include "support/process.h"
#include "tests/shell/launched_app.h"

namespace quovan {
namespace {

using ::quovan::testing::LaunchedApp;
using Names = std::vector<std::string>;

// The choice is an optional list, and its two empty-looking forms differ. With none, the user
// never chose and the locale decides; an empty list is a choice to check nothing, so the locale's
// en_US stays out even though it is installed. A choice that names dictionaries but loses them all
// to removal falls back to the locale: it_IT is not installed, so de_DE from the locale is used.
TEST(Spelling, TheLocaleDecidesUntilTheUserChooses) {
    const Names installed = {"de", "de_DE", "en_GB", "en_US", "fr"};
    struct Case {
        const char* name;
        std::optional<Names> chosen;
        Names locale;
        // Compared as a vector, so the order counts as much as the names.
        Names expected;
    };
    // Fallback traced for de_CH and fr_FR: neither is installed, so each is cut to its language,
    // and "de" and "fr" are. It works in that direction only: a bare "en" finds nothing although
    // en_GB and en_US are there. fr_FR and fr_CA both come down to "fr", which is listed once.
    const Case cases[] = {
        {"the locale's language", {}, {"en_US"}, {"en_US"}},
        {"each of the locale's, best first", {}, {"en_GB", "de_DE"}, {"en_GB", "de_DE"}},
        // As the spell checker finds them: the language alone, never another territory's.
        {"a territory without its own dictionary", {}, {"de_CH", "fr_FR"}, {"de", "fr"}},
        {"no dictionary of that language", {}, {"pt_BR", "es"}, {}},
        {"a language alone, no territory guessed", {}, {"en"}, {}},
        {"twice the same dictionary", {}, {"fr_FR", "fr_CA"}, {"fr"}},
        {"the C locale", {}, {}, {}},
        {"a choice, in its order", Names{"en_US", "de_DE"}, {"fr_FR"}, {"en_US", "de_DE"}},
        {"a choice with a dictionary removed since", Names{"it_IT", "en_GB"}, {}, {"en_GB"}},
        {"every dictionary chosen removed since", Names{"it_IT"}, {"de_DE"}, {"de_DE"}},
        {"nothing chosen: nothing checked", Names{}, {"en_US"}, {}},
        {"a choice named twice", Names{"fr", "fr"}, {}, {"fr"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spelling::languagesFor(c.chosen, installed, c.locale), c.expected) << c.name;
    }
}

// The order of the remaining names survives an untick. Taking out the last name leaves an empty
// list, which languagesFor reads as "check nothing" and not as "never chosen".
TEST(Spelling, ATickAddsADictionaryLastAndAnUntickTakesItOut) {
    EXPECT_EQ(spelling::toggled({"en_US"}, "de_DE"), (Names{"en_US", "de_DE"}));
    EXPECT_EQ(spelling::toggled({"en_US", "de_DE", "fr"}, "de_DE"), (Names{"en_US", "fr"}));
    EXPECT_EQ(spelling::toggled({"en_US"}, "en_US"), Names{});
    EXPECT_EQ(spelling::toggled({}, "fr"), Names{"fr"});
}

TEST(Spelling, OnlyPlainNamesAreDictionaries) {
    for (const char* name :
         {"de_DE", "en_US", "sr-Latn", "de_DE_frami", "en_US@ize", "ca.valencia"}) {
        EXPECT_TRUE(spelling::isDictionaryName(name)) << name;
    }
    // Separators, line breaks, path characters and bytes outside ASCII are all refused; the last
    // name is "dé" in UTF-8.
    for (const char* name : {"", "de DE", "de;DE", "de=DE", "de\nDE", "../de", "d\xc3\xa9"}) {
        EXPECT_FALSE(spelling::isDictionaryName(name)) << name;
    }
    // Length has a bound too: 64 characters pass, 65 do not.
    EXPECT_TRUE(spelling::isDictionaryName(std::string(64, 'a')));
    EXPECT_FALSE(spelling::isDictionaryName(std::string(65, 'a')));
}

// Relies on the Edit menu being the second entry of the main menu. The reference points into the
// fake platform's menu, so it must not outlive the launched app.
const platform::Menu& editMenu(LaunchedApp& launched) {
    return *launched.platform.app.mainMenu->items[1].submenu;
}

// What the Edit menu's spelling languages show: each item's title, action and check mark.
std::vector<std::string> spellingItems(LaunchedApp& launched) {
    const auto& edit = editMenu(launched).items;
    std::vector<std::string> shown;
    // An Edit menu whose last item has no submenu offers no languages, so the empty result stands
    // for "no such menu".
    if (edit.empty() || !edit.back().submenu) return shown;
    EXPECT_EQ(edit.back().title, "Spelling Languages");
    // EXPECT and not ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void.
    EXPECT_TRUE(edit[edit.size() - 2].separator);
    for (const auto& item : edit.back().submenu->items) {
        // An item without a state counts as unticked.
        const bool on = item.state.value_or(false);
        EXPECT_EQ(item.action, "spellingLanguage." + item.title);
        shown.push_back(item.title + (on ? " [x]" : " [ ]"));
    }
    return shown;
}

// Runs the item's target directly, as choosing it would. A name that is not in the menu does
// nothing, so callers must use a title that spellingItems shows.
void tick(LaunchedApp& launched, const std::string& name) {
    for (const auto& item : editMenu(launched).items.back().submenu->items) {
        if (item.title == name) item.target();
    }
}

TEST(Spelling, TheEditMenuTicksTheDictionariesInUseAndChangesThem) {
    const auto installed = [](fake::FakePlatform& platform) {
        // A name the kept file could not hold is no choice.
        platform.dictionaries = {"de_DE", "en_US", "x;y", "de_DE"};
        platform.locale = {"en_US"};
    };
    LaunchedApp launched(LaunchOptions{}, installed, false);
    EXPECT_FALSE(
        launched.platform.recorder.startingWith("web.setSpellCheckingLanguages([\"en_US\"])")
            .empty());
    // Four names were installed and two items appear: "x;y" is refused and the second de_DE is
    // dropped.
    EXPECT_EQ(spellingItems(launched), (Names{"de_DE [ ]", "en_US [x]"}));

    launched.platform.recorder.clear();
    // The user has not chosen yet, so the first tick builds on what is in use: en_US from the
    // locale, with de_DE added after it. Each tick sends the page the whole new list first, then
    // changes the mark of the one item touched.
    tick(launched, "de_DE");
    tick(launched, "en_US");
    EXPECT_EQ(launched.commands(), (Names{
                                       "web.setSpellCheckingLanguages([\"en_US\", \"de_DE\"])",
                                       "app.setMenuItemState(spellingLanguage.de_DE, true)",
                                       "web.setSpellCheckingLanguages([\"de_DE\"])",
                                       "app.setMenuItemState(spellingLanguage.en_US, false)",
                                   }));
    // The last one unticked: nothing is checked, and that is the user's choice.
    tick(launched, "de_DE");
    EXPECT_TRUE(launched.web().spellingLanguages.empty());
    // An optional without a value would not equal an empty list, so this also proves that a choice
    // was stored.
    EXPECT_EQ(launched.app->preferences().spellingLanguages, Names{});
    EXPECT_EQ(launched.platform.app.menuItemStates,
              (std::map<std::string, bool>{{"spellingLanguage.de_DE", false},
                                           {"spellingLanguage.en_US", false}}));

    // No dictionary at all: nothing to choose, no such menu.
    LaunchedApp without(LaunchOptions{}, [](fake::FakePlatform& p) { p.locale = {"en_US"}; });
    EXPECT_TRUE(spellingItems(without).empty());
    EXPECT_TRUE(without.web().spellingLanguages.empty());
}

// Three runs share one preferences file. Each app lives in its own block, so it is gone before the
// next one reads the file.
TEST(Spelling, TheChoiceIsKeptAndADictionaryRemovedSinceIsLeftOut) {
    test::TempDir dir;
    LaunchOptions options;
    options.preferencesFile = (dir.path() / "preferences.ini").string();
    const auto withDictionaries = [](Names names) {
        // Captures the names by value, since the returned function is used after the parameter has
        // gone.
        return [names](fake::FakePlatform& platform) {
            platform.dictionaries = names;
            platform.locale = {"en_US"};
        };
    };
    {
        LaunchedApp first(options, withDictionaries({"de_DE", "en_US"}));
        tick(first, "de_DE");
        tick(first, "en_US");
    }
    {
        LaunchedApp second(options, withDictionaries({"de_DE", "en_US"}));
        EXPECT_EQ(second.web().spellingLanguages, Names{"de_DE"});
        EXPECT_EQ(spellingItems(second), (Names{"de_DE [x]", "en_US [ ]"}));
    }
    {
        // German removed since: the locale's language is checked, and the choice stays on disk
        // until the user chooses again.
        LaunchedApp third(options, withDictionaries({"en_US", "fr"}));
        EXPECT_EQ(third.web().spellingLanguages, Names{"en_US"});
        EXPECT_EQ(spellingItems(third), (Names{"en_US [x]", "fr [ ]"}));
        EXPECT_EQ(loadPreferences(*options.preferencesFile).spellingLanguages, Names{"de_DE"});
        // The tick starts from the languages in use, en_US, and not from the stored de_DE. The new
        // choice replaces the old one in the file, so German would not come back if it were
        // installed again.
        tick(third, "fr");
        EXPECT_EQ(loadPreferences(*options.preferencesFile).spellingLanguages,
                  (Names{"en_US", "fr"}));
    }
}

}  // namespace
}  // namespace quovan
