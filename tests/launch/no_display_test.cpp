// The real executable, with its desktop module beside it, started where no display can be opened.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"

namespace quovan {
namespace {

constexpr int kNoDisplay = 68;
constexpr const char* kNoDisplayLine =
    "quovan-hub: no display found for the desktop face; the command words --rights, --run, "
    "check, memos and copy work without one\n";

TEST(DesktopStart, WithoutADisplayItSaysWhatStillWorksAndEndsWithItsOwnStatus) {
    test::TempDir home;
    struct Case {
        const char* label;
        std::map<std::string, std::string> env;
    };
    const Case cases[] = {
        {"no display at all", {}},
        {"an X display that is not there", {{"DISPLAY", ":97"}}},
        {"a Wayland display that is not there", {{"WAYLAND_DISPLAY", "nowhere-0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::map<std::string, std::string> env = c.env;
        env["HOME"] = home.path().string();
        env["XDG_RUNTIME_DIR"] = home.path().string();  // no compositor's socket by default name
        std::vector<std::string> unset;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}) {
            if (!env.contains(name)) unset.emplace_back(name);
        }
        const auto o = test::run(QUOVAN_EXE, {}, {.env = env, .unset = unset});
        EXPECT_EQ(o.status, kNoDisplay);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, kNoDisplayLine);
    }
}

// --help and --version with the desktop module beside the program and a display named: they print
// and end, and the dynamic loader's own record shows that neither the module nor GTK was loaded.
TEST(DesktopStart, HelpAndVersionLoadNoGuiLibrary) {
    for (const char* word : {"--help", "--version"}) {
        SCOPED_TRACE(word);
        test::TempDir home;
        const auto record = home.path() / "ld";
        const auto o = test::run(QUOVAN_EXE, {word},
                                 {.env = {{"HOME", home.path().string()},
                                          {"DISPLAY", ":97"},
                                          {"LD_DEBUG", "files"},
                                          {"LD_DEBUG_OUTPUT", record.string()}}});
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(
            o.out.starts_with(std::string(word) == "--help" ? "Usage: quovan-hub" : "quovan-hub "))
            << o.out;
        EXPECT_EQ(o.err, "");
        std::string loaded;
        for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
            if (entry.path().filename().string().starts_with("ld."))
                loaded += test::readFile(entry.path());
        }
        ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "no loader record:\n" << loaded;
        for (const char* library : {"quovan-hub-desktop", "libgtk", "libgdk", "libwebkit"}) {
            EXPECT_EQ(loaded.find(library), std::string::npos) << library << " loaded:\n" << loaded;
        }
    }
}

// A library loaded ahead of the app's that links GIO (LD_PRELOAD) puts GIO's spawn function ahead
// of the module's, and the launch guard out of play: the module says so, once, as it loads; and
// nothing without one.
TEST(DesktopStart, SaysOnceWhenAnotherLibraryTakesTheLaunchesFromTheGuard) {
    test::TempDir home;
    const std::string asan = QUOVAN_ASAN_RUNTIME;
    for (const bool preload : {false, true}) {
        SCOPED_TRACE(preload ? "GIO preloaded" : "nothing preloaded");
        std::map<std::string, std::string> env{{"HOME", home.path().string()},
                                               {"XDG_RUNTIME_DIR", home.path().string()},
                                               {"DISPLAY", ":97"}};
        if (preload)
            env["LD_PRELOAD"] = (asan.empty() ? "" : asan + " ") + "libgio-2.0.so.0";
        else if (!asan.empty())
            env["LD_PRELOAD"] = asan;
        const auto o = test::run(QUOVAN_EXE, {}, {.env = env, .unset = {"WAYLAND_DISPLAY"}});
        EXPECT_EQ(o.status, kNoDisplay);
        std::size_t said = 0;
        for (std::size_t at = 0; (at = o.err.find("launch guard", at)) != std::string::npos; ++at) {
            ++said;
        }
        EXPECT_EQ(said, preload ? 1u : 0u) << o.err;
        if (preload) {
            EXPECT_NE(o.err.find("libgio-2.0.so.0"), std::string::npos) << o.err;
        }
        EXPECT_TRUE(o.err.ends_with(kNoDisplayLine)) << o.err;
    }
}

}  // namespace
}  // namespace quovan
