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

}  // namespace
}  // namespace quovan
