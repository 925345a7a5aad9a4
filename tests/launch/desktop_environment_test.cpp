// The environment of the desktop face is the executable's business: the desktop module links
// WebKit, whose libraries start threads as soon as they are loaded, and a variable changed then
// may race another thread's getenv. Needs no display.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEnvironment, TheExecutablePreparesItWhileTheProcessHasOneThread) {
    struct Case {
        const char* what;
        const char* threadBefore;  // QUOVAN_TEST_THREAD_BEFORE_START
        bool cacheBlocked;         // a file where the app's cache folder goes
        const char* threads;
        std::vector<std::string> said;  // on stderr (none: nothing about the environment)
    };
    const std::vector<Case> cases{
        {"alone", "0", false, "1", {}},
        {"a thread started before the step",
         "1",
         false,
         "2",
         {"2 threads ran before", "GDK_GL", "XDG_CACHE_HOME", "DESKTOP_STARTUP_ID"}},
        {"the cache folder cannot be made", "0", true, "1", {"could not make", "Not a directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir home;
        const fs::path log = home.path() / "start.txt";
        const fs::path cache = home.path() / "cache/quovan-hub/libraries";
        if (c.cacheBlocked) test::writeFile(home.path() / "cache/quovan-hub", "a file\n");
        // No display: the module is loaded, and answers at once that there is none.
        const auto o = test::run(QUOVAN_TEST_EXE, {},
                                 {.env = {{"HOME", home.path().string()},
                                          {"XDG_RUNTIME_DIR", home.path().string()},
                                          {"XDG_CACHE_HOME", (home.path() / "cache").string()},
                                          {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                          {"XDG_ACTIVATION_TOKEN", "token"},
                                          {"QUOVAN_TEST_THREAD_BEFORE_START", c.threadBefore},
                                          {"QUOVAN_TEST_START_LOG", log.string()}},
                                  .unset = {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}});
        EXPECT_EQ(o.status, 68) << o.err;
        // The module is handed the app's own cache folder however many threads ran, once made.
        EXPECT_EQ(test::readFile(log),
                  std::string("threads=") + c.threads +
                      "\nsoftware=1\ncache=" + (c.cacheBlocked ? "" : cache.string()) + "\n");
        EXPECT_EQ(fs::is_directory(cache), !c.cacheBlocked);
        // What it could not do, it says, naming what it left.
        const std::string before = o.err.substr(0, o.err.find("quovan-hub: no display found"));
        EXPECT_EQ(before.empty(), c.said.empty()) << o.err;
        for (const auto& words : c.said) {
            EXPECT_NE(before.find(words), std::string::npos) << words << " in " << o.err;
        }
    }
}

TEST(DesktopEnvironment, TheDesktopModuleChangesNoVariable) {
    const fs::path module = fs::path(QUOVAN_EXE).parent_path() / "quovan-hub-desktop.so";
    const auto o = test::run("/usr/bin/nm", {"-D", "--undefined-only", module.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    std::set<std::string> imported;
    std::istringstream lines(o.out);
    for (std::string kind, symbol; lines >> kind >> symbol;) {
        imported.insert(symbol.substr(0, symbol.find('@')));
    }
    ASSERT_TRUE(imported.contains("gtk_init_check"));  // the module's own list
    for (const char* name :
         {"setenv", "unsetenv", "putenv", "clearenv", "g_setenv", "g_unsetenv"}) {
        EXPECT_FALSE(imported.contains(name)) << name;
    }
}

}  // namespace
}  // namespace quovan
