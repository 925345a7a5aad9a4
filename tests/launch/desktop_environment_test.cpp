// The environment of the desktop face is the executable's business: the desktop module links
// WebKit, whose libraries start threads as soon as they are loaded, and a variable changed then
// may race another thread's getenv. Needs no display.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEnvironment, TheExecutablePreparesItWhileTheProcessHasOneThread) {
    test::TempDir home;
    const fs::path log = home.path() / "start.txt";
    // No display: the module is loaded, and answers at once that there is none.
    const auto o = test::run(QUOVAN_TEST_EXE, {},
                             {.env = {{"HOME", home.path().string()},
                                      {"XDG_RUNTIME_DIR", home.path().string()},
                                      {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                      {"XDG_ACTIVATION_TOKEN", "token"},
                                      {"QUOVAN_TEST_START_LOG", log.string()}},
                              .unset = {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}});
    EXPECT_EQ(o.status, 68) << o.err;
    EXPECT_EQ(test::readFile(log), "threads=1\nsoftware=1\n");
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
