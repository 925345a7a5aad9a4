// Out of sight: how the window closes and starts at login, by whether the desktop's status area
// shows the item, and the login entry behind "Start at Login".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "shell/autostart.h"
#include "shell/out_of_sight.h"
#include "support/process.h"
#include "tests/shell/launched_app.h"

namespace quovan {
namespace {

using namespace std::chrono_literals;
using ::quovan::testing::LaunchedApp;
namespace fs = std::filesystem;

TEST(OutOfSight, HidesOnlyWhereAStatusAreaShowsTheItem) {
    struct Row {
        bool atLogin;
        std::optional<bool> shown;
        OutOfSight close;
        OutOfSight closePanel;  // closing the narrow panel
        StartShow start;
    };
    const Row rows[] = {
        {false, true, OutOfSight::hide, OutOfSight::hide, StartShow::front},
        // The panel cannot sit in a taskbar: the full window goes there.
        {false, false, OutOfSight::minimize, OutOfSight::expandThenMinimize, StartShow::front},
        // Not known yet: never vanish; a start at login waits to learn it.
        {false, std::nullopt, OutOfSight::minimize, OutOfSight::expandThenMinimize,
         StartShow::front},
        {true, true, OutOfSight::hide, OutOfSight::hide, StartShow::hidden},
        {true, false, OutOfSight::minimize, OutOfSight::expandThenMinimize, StartShow::minimized},
        {true, std::nullopt, OutOfSight::minimize, OutOfSight::expandThenMinimize,
         StartShow::waiting},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.atLogin) + " " +
                     (row.shown ? std::to_string(*row.shown) : "unknown"));
        EXPECT_EQ(outOfSightFor(row.shown, false), row.close);
        EXPECT_EQ(outOfSightFor(row.shown, true), row.closePanel);
        EXPECT_EQ(startShowFor(row.atLogin, row.shown), row.start);
    }
}

// Closing the narrow panel, and the status area going while it is hidden: where nothing shows the
// item, the full window goes to the taskbar (the panel would vanish), and comes back full.
TEST(OutOfSight, ThePanelClosesToTheTaskbarAsTheFullWindowWhereNoStatusAreaShowsTheItem) {
    const platform::Rect full{200, 150, 1000, 600};
    struct Row {
        const char* name;
        std::vector<bool> before;  // reports before the close
        std::vector<bool> after;   // and after it
        bool collapsedAfter;       // the panel still, out of sight
        const char* carriedOut;    // what the close and the reports after it did
    };
    const Row rows[] = {
        {"no status area", {false}, {}, false, "window.performMiniaturize()"},
        {"not known yet", {}, {}, false, "window.performMiniaturize()"},
        {"the status area went", {true, false}, {}, false, "window.performMiniaturize()"},
        {"a status area", {true}, {}, true, "window.orderOut()"},
        // Hidden as the panel, then nothing shows the item any more.
        {"went while hidden", {true}, {false}, false, "window.performMiniaturize()"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LaunchedApp launched;
        launched.window().currentFrame = full;
        for (bool shown : row.before) launched.platform.statusItem->reportHosts(shown);
        launched.app->toggleCollapse();
        ASSERT_TRUE(launched.app->collapsed());
        launched.platform.recorder.clear();

        launched.app->windowShouldClose();
        for (bool shown : row.after) launched.platform.statusItem->reportHosts(shown);
        const auto commands = launched.commands();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back(), row.carriedOut);
        EXPECT_FALSE(launched.window().visible);
        EXPECT_EQ(launched.app->collapsed(), row.collapsedAfter);
        if (row.collapsedAfter) continue;
        // The full window, at its frame and level, before it minimized; nothing in front.
        EXPECT_EQ(launched.window().role, platform::WindowRole::full);
        EXPECT_EQ(launched.window().level, platform::WindowLevel::normal);
        EXPECT_EQ(launched.window().currentFrame, full);
        EXPECT_TRUE(launched.window().miniaturized);
        EXPECT_TRUE(launched.platform.recorder.startingWith("window.makeKeyAndOrderFront").empty());
        EXPECT_EQ(launched.app->collapseButton()->title(), kCollapseTitle);

        // A second start shows the full window; collapsing again works as ever.
        launched.app->applicationShouldHandleReopen(false, {});
        EXPECT_TRUE(launched.window().visible);
        EXPECT_FALSE(launched.app->collapsed());
        launched.app->toggleCollapse();
        EXPECT_TRUE(launched.app->collapsed());
        EXPECT_EQ(launched.app->fullFrame(), full);
    }
}

TEST(OutOfSight, CloseHidesWithAStatusAreaAndMinimizesWithout) {
    struct Row {
        const char* name;
        std::vector<bool> reports;  // what the platform told, in order
        const char* carriedOut;
    };
    const Row rows[] = {
        {"shown", {true}, "window.orderOut()"},
        {"none", {false}, "window.performMiniaturize()"},
        {"not known yet", {}, "window.performMiniaturize()"},
        {"went away", {true, false}, "window.performMiniaturize()"},
        {"came back", {false, true}, "window.orderOut()"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LaunchedApp launched;
        for (bool shown : row.reports) launched.platform.statusItem->reportHosts(shown);
        launched.app->windowShouldClose();
        EXPECT_EQ(launched.commands(), std::vector<std::string>{row.carriedOut});
        EXPECT_FALSE(launched.window().visible);
    }
}

TEST(OutOfSight, AHiddenWindowGoesToTheTaskbarWhenTheStatusAreaGoes) {
    LaunchedApp launched;
    launched.platform.statusItem->reportHosts(true);
    launched.app->windowShouldClose();
    launched.platform.recorder.clear();
    launched.platform.statusItem->reportHosts(false);
    EXPECT_EQ(launched.commands(), std::vector<std::string>{"window.performMiniaturize()"});
    EXPECT_TRUE(launched.window().miniaturized);

    // A window in sight stays as it is.
    LaunchedApp shown;
    shown.platform.statusItem->reportHosts(true);
    shown.platform.statusItem->reportHosts(false);
    EXPECT_TRUE(shown.commands().empty());
    EXPECT_TRUE(shown.window().visible);
}

// A start at login, with what the platform tells of the status area and when.
struct LoginStart {
    Settings settings = testing::hubSettings();
    fake::FakePlatform platform;
    std::unique_ptr<App> app;

    LoginStart() {
        platform.main = platform::Screen{{0, 0, 1440, 900}, testing::kVisible1440};
        platform.windowScreen = platform.main;
        LaunchOptions options;
        options.atLogin = true;
        app = std::make_unique<App>(settings, platform, options);
        app->applicationDidFinishLaunching();
    }
};

TEST(StartAtLogin, StartsOutOfSightWithTheHubLoadingAndThePollRunning) {
    struct Row {
        const char* name;
        std::function<void(LoginStart&)> then;
        bool minimized;
    };
    const Row rows[] = {
        {"a status area", [](LoginStart& s) { s.platform.statusItem->reportHosts(true); }, false},
        {"none", [](LoginStart& s) { s.platform.statusItem->reportHosts(false); }, true},
        {"no answer in time", [](LoginStart& s) { s.platform.advance(3s); }, true},
        // An answer after the limit changes nothing at start: the window is in the taskbar.
        {"a late answer",
         [](LoginStart& s) {
             s.platform.advance(3s);
             s.platform.statusItem->reportHosts(true);
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoginStart start;
        // Nothing shown while it waits to learn the status area; the hub loads all the same.
        EXPECT_TRUE(start.platform.recorder.startingWith("window.makeKeyAndOrderFront").empty());
        EXPECT_TRUE(start.platform.recorder.startingWith("app.activate").empty());
        EXPECT_EQ(start.platform.recorder.startingWith("web.loadRequest").size(), 1u);
        EXPECT_TRUE(start.app->unreadTimer());
        row.then(start);
        EXPECT_EQ(start.platform.recorder.startingWith("window.performMiniaturize").size(),
                  row.minimized ? 1u : 0u);
        // Hidden, the window is told so before it ever shows: its first showing is not a normal
        // start's.
        EXPECT_EQ(start.platform.recorder.startingWith("window.orderOut").size(),
                  row.minimized ? 0u : 1u);
        EXPECT_TRUE(start.platform.recorder.startingWith("window.makeKeyAndOrderFront").empty());
        EXPECT_FALSE(start.platform.window->visible);

        // The status item's first click shows the window, as after a close.
        start.platform.recorder.clear();
        start.platform.statusButton()->click();
        EXPECT_EQ(start.platform.recorder.commands(),
                  (std::vector<std::string>{"window.makeKeyAndOrderFront()",
                                            "app.activateIgnoringOtherApps(true)"}));
    }
}

TEST(StartAtLogin, AWindowHiddenAtLoginComesToTheTaskbarWhenTheStatusAreaGoes) {
    LoginStart start;
    start.platform.statusItem->reportHosts(true);
    start.platform.statusItem->reportHosts(false);
    EXPECT_TRUE(start.platform.window->miniaturized);
}

TEST(StartAtLogin, ANormalStartIsUnchanged) {
    LaunchedApp launched(false);
    // Out of sight or not, the hub's own timers keep their rate: it counts on them.
    EXPECT_TRUE(launched.web().configuration.timersRunOutOfSight);
    EXPECT_EQ(launched.platform.recorder.startingWith("window.makeKeyAndOrderFront").size(), 1u);
    launched.platform.statusItem->reportHosts(false);
    launched.platform.advance(10s);
    EXPECT_TRUE(launched.platform.recorder.startingWith("window.performMiniaturize").empty());
    EXPECT_TRUE(launched.platform.recorder.startingWith("window.orderOut").empty());
    EXPECT_TRUE(launched.window().visible);
}

TEST(LoginEntry, ExecArgumentsAreQuotedAsDesktopEntriesRead) {
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"/usr/bin/quovan-hub", "/usr/bin/quovan-hub"},
        {"/home/ann/my apps/quovan-hub", "\"/home/ann/my apps/quovan-hub\""},
        // Inside quotes ", `, $ and \ take a backslash; the value's own escapes double every
        // backslash again.
        {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"/opt/$HOME/x", "\"/opt/\\\\$HOME/x\""},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"/opt/`x`", "\"/opt/\\\\`x\\\\`\""},
        // Field codes: a percent sign is written twice, quoted or not.
        {"/opt/100%/hub", "/opt/100%%/hub"},
        {"/opt/100% hub", "\"/opt/100%% hub\""},
        {"/opt/it's", "\"/opt/it's\""},
        {"", "\"\""},
        // No Exec line holds a line break or another control character.
        {"/opt/a\nb", std::nullopt},
        {"/opt/a\tb", std::nullopt},
        {std::string("/opt/a\x7f", 7), std::nullopt},
    };
    for (const auto& [argument, expected] : rows) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(autostart::execArgument(argument), expected);
    }
}

TEST(LoginEntry, TheEntryStartsTheProgramWithTheLoginArgument) {
    const auto text = autostart::entryText("/home/ann/my apps/quovan-hub");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quovan Hub\n"
              "Comment=Starts Quovan Hub out of sight when you log in\n"
              "Exec=\"/home/ann/my apps/quovan-hub\" --at-login\n"
              "Icon=quovan-hub\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_FALSE(autostart::entryText("/opt/a\nb"));
    EXPECT_EQ(autostart::entryPath("/home/ann/.config"),
              "/home/ann/.config/autostart/app.quovan.Hub.desktop");
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file system of programs as a table: path -> the file it resolves to; PATH is the folders.
autostart::ProgramFiles programTable(std::map<std::string, std::string> programs,
                                     std::vector<std::string> searchPath) {
    autostart::ProgramFiles files;
    files.program = [programs](const std::string& path) -> std::optional<std::string> {
        const auto found = programs.find(path);
        if (found == programs.end()) return std::nullopt;
        return found->second;
    };
    files.search = [files, searchPath](const std::string& name) -> std::optional<std::string> {
        for (const auto& folder : searchPath) {
            if (auto found = files.program(folder + "/" + name)) return found;
        }
        return std::nullopt;
    };
    return files;
}

TEST(LoginEntry, TheProgramWrittenSurvivesAnUpgradeOfTheRunningFile) {
    struct Row {
        const char* name;
        std::string running;  // as /proc/self/exe reads it
        std::map<std::string, std::string> programs;
        std::vector<std::string> searchPath;
        std::optional<std::string> expected;
    };
    const std::string replaced = "/usr/bin/quovan-hub (deleted)";
    const Row rows[] = {
        {"installed, found on the search path",
         "/usr/bin/quovan-hub",
         {{"/usr/bin/quovan-hub", "/usr/bin/quovan-hub"}},
         {"/usr/local/bin", "/usr/bin"},
         "quovan-hub"},
        {"replaced by an upgrade, found on the search path",
         replaced,
         {{"/usr/bin/quovan-hub", "/usr/bin/quovan-hub"}},
         {"/usr/bin"},
         "quovan-hub"},
        {"replaced by an upgrade, not on the search path",
         "/opt/q/quovan-hub (deleted)",
         {{"/opt/q/quovan-hub", "/opt/q/quovan-hub"}},
         {"/usr/bin"},
         "/opt/q/quovan-hub"},
        // The search finds another program of that name first: the path, not the name.
        {"another of the name comes first",
         "/opt/q/quovan-hub",
         {{"/opt/q/quovan-hub", "/opt/q/quovan-hub"},
          {"/usr/local/bin/quovan-hub", "/usr/local/bin/quovan-hub"}},
         {"/usr/local/bin", "/opt/q"},
         "/opt/q/quovan-hub"},
        // A link on the search path to the very program counts as the program.
        {"a link on the search path",
         "/home/ann/build/quovan-hub",
         {{"/home/ann/build/quovan-hub", "/home/ann/build/quovan-hub"},
          {"/home/ann/bin/quovan-hub", "/home/ann/build/quovan-hub"}},
         {"/home/ann/bin"},
         "quovan-hub"},
        {"removed, not replaced: nothing starts it", replaced, {}, {"/usr/bin"}, std::nullopt},
        // A file that is really named so, still there: it is the program.
        {"a name that really ends so",
         "/opt/x (deleted)",
         {{"/opt/x (deleted)", "/opt/x (deleted)"}, {"/opt/x", "/opt/x"}},
         {},
         "/opt/x (deleted)"},
        // The file system does not answer for it (it reads other files): the path as read.
        {"nothing known of the path",
         "/opt/quovan hub/quovan-hub",
         {},
         {"/usr/bin"},
         "/opt/quovan hub/quovan-hub"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(autostart::loginProgram(row.running, programTable(row.programs, row.searchPath)),
                  row.expected);
    }
}

TEST(LoginEntry, AnEntryWhoseProgramNoLongerStartsIsMendedAndKeepsTheRest) {
    const auto files = programTable({{"/usr/bin/quovan-hub", "/usr/bin/quovan-hub"}}, {});
    struct Row {
        const char* name;
        std::string exec;  // the Exec line's value
        std::optional<std::string> program;
        bool dead;
    };
    const Row rows[] = {
        {"a replaced file", "\"/usr/bin/quovan-hub (deleted)\" --at-login",
         "/usr/bin/quovan-hub (deleted)", true},
        {"a path where nothing is", "/opt/gone/quovan-hub --at-login", "/opt/gone/quovan-hub",
         true},
        {"quoted, escaped", "\"/opt/my \\\\$apps/100%%\" --at-login", "/opt/my $apps/100%", true},
        {"a working path", "/usr/bin/quovan-hub --at-login", "/usr/bin/quovan-hub", false},
        {"a bare name, searched at login", "quovan-hub --at-login", "quovan-hub", false},
        {"a quote never closed", "\"/opt/x --at-login", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string entry = "[Desktop Entry]\nType=Application\nExec = " + row.exec +
                                  "\nX-GNOME-Autostart-enabled=false\n";
        const auto program = autostart::execProgram(entry);
        EXPECT_EQ(program, row.program);
        EXPECT_EQ(program && autostart::isDeadProgram(*program, files), row.dead);
        // Written back, the program reads again as it was given, and nothing else changed.
        const auto mended = autostart::withProgram(entry, "/opt/my apps/quovan-hub");
        ASSERT_TRUE(mended);
        EXPECT_EQ(*mended,
                  "[Desktop Entry]\nType=Application\nExec=\"/opt/my apps/quovan-hub\" "
                  "--at-login\nX-GNOME-Autostart-enabled=false\n");
        EXPECT_EQ(autostart::execProgram(*mended), "/opt/my apps/quovan-hub");
    }
    EXPECT_FALSE(autostart::withProgram("[Desktop Entry]\nName=x\n", "/usr/bin/quovan-hub"));
}

// A real program file: an executable copy of a shell, named as asked.
fs::path makeProgram(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(LoginEntry, ALaunchMendsAnEntryAnEarlierVersionWroteWithADeadProgram) {
    test::TempDir dir;
    const fs::path config = dir.path() / "config";
    const fs::path entry = config / "autostart" / "app.quovan.Hub.desktop";
    const fs::path program = makeProgram(dir.path() / "bin" / "quovan-hub");
    struct Row {
        const char* name;
        std::string before;  // the entry at launch
        std::string after;
    };
    const std::string mended = *autostart::entryText(program.string());
    const Row rows[] = {
        {"written by a replaced program", *autostart::entryText(program.string() + " (deleted)"),
         mended},
        {"a program moved away",
         *autostart::entryText((dir.path() / "old" / "quovan-hub").string()), mended},
        // Switched off by the user: it stays off, with a program that would start.
        {"switched off", "[Desktop Entry]\nExec=/gone/quovan-hub --at-login\nHidden=true\n",
         "[Desktop Entry]\nExec=" + *autostart::execArgument(program.string()) +
             " --at-login\nHidden=true\n"},
        {"working: untouched", mended, mended},
        {"a bare name: untouched", "[Desktop Entry]\nExec=quovan-hub --at-login\n",
         "[Desktop Entry]\nExec=quovan-hub --at-login\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << row.before;
        fake::FakePlatform platform;
        platform.main = platform::Screen{{0, 0, 1440, 900}, testing::kVisible1440};
        platform.config = config.string();
        // The running program's file was replaced meanwhile too.
        platform.executable = program.string() + " (deleted)";
        Settings settings = testing::hubSettings();
        App app(settings, platform);
        app.applicationDidFinishLaunching();
        EXPECT_EQ(readAll(entry), row.after);
        EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), {}), 1);
        // Turned on again by the user after the upgrade: the program, not the replaced file.
        fs::remove(entry);
        app.toggleStartAtLogin();
        EXPECT_EQ(readAll(entry), mended);
    }
}

const platform::MenuItem& loginItem(LaunchedApp& launched) {
    return launched.platform.app.mainMenu->items[0].submenu->items[0];
}

TEST(LoginEntry, TheMenuItemWritesAndRemovesTheEntryAndChecksWhatIsThere) {
    test::TempDir dir;
    const fs::path config = dir.path() / "config";
    const fs::path entry = config / "autostart" / "app.quovan.Hub.desktop";
    LaunchedApp launched(false);
    // (The fixture launched before the folder was known: launch again with it.)
    launched.platform.config = config.string();
    launched.platform.executable = "/opt/quovan hub/quovan-hub";
    launched.app->buildMenu();
    ASSERT_EQ(loginItem(launched).title, "Start at Login");
    EXPECT_EQ(loginItem(launched).state, false);

    loginItem(launched).target();
    EXPECT_EQ(readAll(entry), *autostart::entryText("/opt/quovan hub/quovan-hub"));
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(launched.platform.app.menuItemStates["toggleStartAtLogin"], true);
    // Nothing else is left in the folder (the temporary file went with the rename).
    EXPECT_EQ(std::distance(fs::directory_iterator(config / "autostart"), {}), 1);
    launched.app->buildMenu();
    EXPECT_EQ(loginItem(launched).state, true);

    loginItem(launched).target();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(launched.platform.app.menuItemStates["toggleStartAtLogin"], false);

    // An entry the user switched off counts as off, and the item writes a working one over it.
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled = false"}) {
        SCOPED_TRACE(off);
        std::ofstream(entry) << "[Desktop Entry]\nExec=quovan-hub --at-login\n" << off << "\n";
        EXPECT_FALSE(autostart::isEnabled(entry.string()));
        loginItem(launched).target();
        EXPECT_TRUE(autostart::isEnabled(entry.string()));
        EXPECT_EQ(launched.platform.app.menuItemStates["toggleStartAtLogin"], true);
        fs::remove(entry);
    }
}

TEST(LoginEntry, FailuresLeaveTheCheckMarkTellingTheTruth) {
    test::TempDir dir;
    LaunchedApp launched;
    launched.platform.config = (dir.path() / "config").string();
    // No program path to start: nothing is written.
    launched.platform.executable = std::nullopt;
    launched.app->toggleStartAtLogin();
    EXPECT_EQ(launched.platform.app.menuItemStates["toggleStartAtLogin"], false);
    // A folder that cannot be made (a file stands where it would be).
    launched.platform.executable = "/usr/bin/quovan-hub";
    std::ofstream(dir.path() / "config");
    launched.app->toggleStartAtLogin();
    EXPECT_EQ(launched.platform.app.menuItemStates["toggleStartAtLogin"], false);
    // No settings folder at all: the item does nothing.
    launched.platform.config = std::nullopt;
    launched.platform.app.menuItemStates.clear();
    launched.app->toggleStartAtLogin();
    EXPECT_TRUE(launched.platform.app.menuItemStates.empty());
}

}  // namespace
}  // namespace quovan
