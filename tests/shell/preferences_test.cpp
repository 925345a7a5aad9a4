// The file that keeps the zoom levels and spelling languages: where it lies (never in a script
// folder), what its text means (anything odd counts as never chosen), and how it is written
// (whole, or not at all).

#include "shell/preferences.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/app_folders.h"
#include "support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Leaves spellingLanguages unset, which stands for never chosen, so comparing against the result
// also checks that no languages turned up.
Preferences withZoom(double window, double panel) {
    Preferences p;
    p.zoom = {window, panel};
    return p;
}

// Leaves the zoom at its defaults. The optional keeps two states apart: nullopt is never chosen,
// an empty list is chosen to be none.
Preferences withLanguages(std::optional<Names> names) {
    Preferences p;
    p.spellingLanguages = std::move(names);
    return p;
}

TEST(Preferences, TheTextMeansWhatItSaysAndNothingOdd) {
    struct Case {
        const char* name;
        // A std::string rather than a C string, so that a case can begin with a NUL byte.
        std::string text;
        Preferences expected;
    };
    // An expected {} means every default stands. A positive level beyond the range is clamped, so
    // 40 becomes 3 and 0.01 becomes 0.3, while zero, a negative or an unreadable number counts as
    // never set and leaves 1. One bad language name drops the whole list, not just that name.
    const Case cases[] = {
        {"empty", "", {}},
        {"everything", "[Zoom]\nwindow=1.2\npanel=0.8\n\n[Spelling]\nlanguages=de_DE;en_US;\n",
         [] {
             auto p = withZoom(1.2, 0.8);
             p.spellingLanguages = Names{"de_DE", "en_US"};
             return p;
         }()},
        {"spaces, tabs and CRLF", "[Zoom]\r\n  window = 1.5 \r\n\tpanel\t=\t2\r\n",
         withZoom(1.5, 2)},
        {"comments, and the last of a key", "# [Zoom]\n[Zoom]\n#window=2\nwindow=2\nwindow=1.1\n",
         withZoom(1.1, 1)},
        {"keys outside their group", "window=2\n[Spelling]\npanel=2\n[Other]\nwindow=2\n", {}},
        {"a group never closed", "[Zoom\nwindow=2\n", {}},
        {"levels that are none", "[Zoom]\nwindow=abc\npanel=0\n", {}},
        {"the locale's decimal comma", "[Zoom]\nwindow=1,5\n", {}},
        {"signs, trailing text, hex", "[Zoom]\nwindow=+1.5\npanel=1.5x\n", {}},
        {"infinite, not a number, too large", "[Zoom]\nwindow=inf\npanel=nan\n", {}},
        {"out of the double's range", "[Zoom]\nwindow=1e999\npanel=-1\n", {}},
        {"out of the zoom's range", "[Zoom]\nwindow=40\npanel=0.01\n", withZoom(3, 0.3)},
        {"an empty list: none chosen", "[Spelling]\nlanguages=\n", withLanguages(Names{})},
        {"empty parts and spaces", "[Spelling]\nlanguages= fr ; ;de_CH;\n",
         withLanguages(Names{"fr", "de_CH"})},
        {"a name that is no dictionary's", "[Spelling]\nlanguages=fr;rm -rf ~\n", {}},
        {"bytes that are no text", std::string("\0\xff\xfe[Zoom]\nwindow=\xff\n", 16), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePreferences(c.text), c.expected) << c.name;
}

// The levels include both ends of the range, 3 and 0.3, which must not shift on the way. The empty
// list must come back as an empty list and not as never chosen.
TEST(Preferences, TheTextReadsBackAsItWasWritten) {
    const Preferences cases[] = {
        {},
        withZoom(0.67, 1.33),
        withZoom(3, 0.3),
        withLanguages(Names{}),
        withLanguages(Names{"en_US", "de_DE_frami", "sr-Latn"}),
    };
    for (const auto& p : cases) {
        const std::string text = preferencesText(p);
        EXPECT_EQ(parsePreferences(text), p) << text;
    }
    // Never chosen, the languages are not written at all.
    EXPECT_EQ(preferencesText({}).find("[Spelling]"), std::string::npos);
}

// The steps share one folder and build on each other: each one starts from what the step before
// left on disk, so their order matters.
TEST(Preferences, TheFileIsWrittenWholeAndReadBack) {
    test::TempDir dir;
    // Neither config nor quovan-hub exists yet, so the first store has to make both levels.
    const fs::path folder = dir.path() / "config/quovan-hub";
    const fs::path file = folder / "preferences.ini";
    EXPECT_EQ(loadPreferences(file), Preferences{});  // none yet

    auto chosen = withZoom(1.2, 0.9);
    chosen.spellingLanguages = Names{"de_DE"};
    ASSERT_TRUE(storePreferences(file, chosen));
    EXPECT_EQ(loadPreferences(file), chosen);
    // The folders are made the user's own; the file reads like any settings file.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    // The mask keeps only the nine permission bits, which must come to 0644.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // Written again: the new choice only, and no temporary file left beside it.
    ASSERT_TRUE(storePreferences(file, withZoom(2, 1)));
    // The languages stored the first time must be gone too: the second store replaces the file and
    // does not merge into it.
    EXPECT_EQ(loadPreferences(file), withZoom(2, 1));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A file that is no file of ours counts as nothing chosen.
    test::writeFile(file, "[Zoom]\nwindow=2\n" + std::string(kPreferencesFileLimit, '#'));
    // The text opens with a valid window=2 and the padding is a comment, so only its size, 16
    // bytes over the limit, can turn the result into the defaults.
    EXPECT_EQ(loadPreferences(file), Preferences{});
    fs::remove(file);
    // A folder now holds the file's name, so it can be neither read as a file nor replaced by one.
    fs::create_directory(file);
    EXPECT_EQ(loadPreferences(file), Preferences{});
    // Where it cannot be written, nothing is, and nothing is left behind.
    EXPECT_FALSE(storePreferences(file, chosen));
    test::writeFile(dir.path() / "plain", "a file");
    EXPECT_FALSE(storePreferences(dir.path() / "plain/preferences.ini", chosen));
    // The one entry is the folder made above; a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(PreferencesFile, LiesOutsideBothScriptFolders) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& home)> prepare;
        std::optional<std::string> configHome;  // relative to the home, unless it starts with @
        std::string expected;                   // likewise; "" for none
    };
    const Case cases[] = {
        {"unset", {}, {}, ".config/quovan-hub/preferences.ini"},
        {"XDG_CONFIG_HOME", {}, "xdg/config/", "xdg/config/quovan-hub/preferences.ini"},
        {"relative: ignored", {}, "@xdg/config", ".config/quovan-hub/preferences.ini"},
        {"empty: ignored", {}, "@", ".config/quovan-hub/preferences.ini"},
        {"inside the reminders",
         {},
         ".config/quovan-hub/reminders",
         ".config/quovan-hub/preferences.ini"},
        {"inside the shared scripts",
         {},
         ".local/share/quovan-hub",
         ".config/quovan-hub/preferences.ini"},
        {"the app's folder linked into the scripts",
         [](const fs::path& home) {
             fs::create_directories(home / ".local/share/quovan-hub/x");
             fs::create_directories(home / ".config");
             // The default location now resolves into the shared scripts, so there is nothing to
             // fall back to and the expected path is empty.
             fs::create_directory_symlink(home / ".local/share/quovan-hub/x",
                                          home / ".config/quovan-hub");
         },
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Resolved first, because the paths are compared as text and a temporary folder reached
        // through a link could be spelled differently.
        const fs::path home = fs::canonical(dir.path());
        // Most rows have no prepare, and calling an empty std::function throws.
        if (c.prepare) c.prepare(home);
        std::optional<std::string> value;
        if (c.configHome) {
            // "@xdg/config" passes the relative path xdg/config, and "@" alone passes an empty
            // value, which is not the same as unset.
            value = c.configHome->starts_with('@') ? c.configHome->substr(1)
                                                   : (home / *c.configHome).string();
        }
        const std::string expected = c.expected.empty() ? "" : (home / c.expected).string();
        // A null pointer stands for the variable being unset.
        EXPECT_EQ(preferencesFile(home.string(), value ? value->c_str() : nullptr), expected);
    }
}

}  // namespace
}  // namespace quovan
