// The real executable, with its desktop module beside it, started where no display can be opened.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quovan
