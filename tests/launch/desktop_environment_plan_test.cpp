// The environment step's decision: what it would change, and why, for what the process was given.
// Plain values: nothing here touches the process's environment.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launch/desktop_environment.h"

namespace quovan {
namespace {

// The folder the cases expect back. It is only ever compared as text, so it need not exist on the
// machine running the test.
constexpr const char* kCache = "/home/u/.cache/quovan-hub/libraries";

// One change as a line: "make F", "load L", "set N=V", "unset N"; "(given)" where programs the
// app opens get the value the app was given.
std::string line(const EnvironmentChange& c) {
    // The switch has no default: a step without a case here leaves the text empty, so such a
    // change shows up in the comparison as an empty line or a bare " (given)".
    std::string text;
    switch (c.step) {
        case EnvironmentStep::makeFolder:
            text = "make " + c.name;
            break;
        case EnvironmentStep::loadEgl:
            text = "load " + c.name;
            break;
        case EnvironmentStep::set:
            // A variable set to nothing still ends in "=", which keeps it apart from one that is
            // unset.
            text = "set " + c.name + "=" + c.value;
            break;
        case EnvironmentStep::unset:
            text = "unset " + c.name;
            break;
    }
    return c.programs == ForPrograms::asGiven ? text + " (given)" : text;
}

// The rows below fill this by position, so a member added or moved shifts their values. The last
// member has a default, and rows that expect nothing for opened programs leave it out.
struct Case {
    const char* what;
    EnvironmentFacts facts;
    std::vector<std::string> changes;
    // Words the notice holds (none: no notice).
    std::vector<std::string> notice;
    // What programs the app opens get of variables left as given.
    std::vector<GivenVariable> forPrograms{};
};

// By default nothing is given and the cache folder is there; an empty cache stands for having no
// folder to use.
EnvironmentFacts facts(int threads, bool software, std::string cache = kCache,
                       EnvironmentVariables given = {}) {
    return {std::move(given), threads, software, std::move(cache)};
}

// Absent and empty are different inputs here: nullopt is a variable that was not given, "" one
// that was given without a value.
EnvironmentVariables token(std::optional<std::string> activation,
                           std::optional<std::string> startupId = std::nullopt) {
    EnvironmentVariables v;
    v.activationToken = std::move(activation);
    v.startupId = std::move(startupId);
    return v;
}

// Each row goes through the plan once, with its changes flattened to lines. Only the rows with
// exactly one thread expect variables to be set or unset; with 0, 2 or 3 the most that remains is
// making the folder.
TEST(EnvironmentPlan, TheChangesForWhatTheProcessWasGiven) {
    EnvironmentVariables eglGiven;
    eglGiven.eglVendors = "/etc/vendors.json";
    eglGiven.gdkGl = "gles";
    const std::string cache = std::string("make ") + kCache;
    const std::string cacheHome = std::string("set XDG_CACHE_HOME=") + kCache + " (given)";
    // The order inside a row counts: the vendor variable has to be empty before libEGL.so.1 is
    // loaded, and is put back or unset only after that.
    const std::vector<Case> cases{
        {"a GPU: only the cache folder", facts(1, false), {cache, cacheHome}, {}},
        {"no cache folder outside the script folders", facts(1, false, ""), {}, {}},
        {"software painting: EGL's vendors fixed empty and given back, GDK without GL",
         facts(1, true),
         {cache, "set __EGL_VENDOR_LIBRARY_FILENAMES=", "load libEGL.so.1",
          "unset __EGL_VENDOR_LIBRARY_FILENAMES", "set GDK_GL=disable (given)", cacheHome},
         {}},
        {"software painting with EGL vendors and GDK_GL given",
         facts(1, true, kCache, eglGiven),
         {cache, "set __EGL_VENDOR_LIBRARY_FILENAMES=", "load libEGL.so.1",
          "set __EGL_VENDOR_LIBRARY_FILENAMES=/etc/vendors.json", "set GDK_GL=disable (given)",
          cacheHome},
         {}},
        {"a launcher's token becomes the startup id, and goes",
         facts(1, false, "", token("t1")),
         {"set DESKTOP_STARTUP_ID=t1", "unset XDG_ACTIVATION_TOKEN"},
         {}},
        {"an empty startup id counts as none",
         facts(1, false, "", token("t1", "")),
         {"set DESKTOP_STARTUP_ID=t1", "unset XDG_ACTIVATION_TOKEN"},
         {}},
        {"a startup id the launcher gave is kept; the token still goes",
         facts(1, false, "", token("t1", "x11-id")),
         {"unset XDG_ACTIVATION_TOKEN"},
         {}},
        {"an empty token is no token, and goes",
         facts(1, false, "", token("")),
         {"unset XDG_ACTIVATION_TOKEN"},
         {}},
        {"a startup id alone is GDK's to read",
         facts(1, false, "", token(std::nullopt, "x11-id")),
         {},
         {}},
        {"a thread ran before: no variable changes, each named; the folder is still made",
         facts(2, true, kCache, token("t1")),
         {cache},
         {"2 threads", "GDK_GL", "__EGL_VENDOR_LIBRARY_FILENAMES", "XDG_CACHE_HOME",
          "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "still gets the app's own cache"},
         {{"XDG_ACTIVATION_TOKEN", std::nullopt}}},
        {"a thread ran before, and a launcher gave its id: GDK takes that away itself",
         facts(2, false, "", token("t1", "x11-id")),
         {},
         {"2 threads", "XDG_ACTIVATION_TOKEN"},
         {{"XDG_ACTIVATION_TOKEN", std::nullopt}}},
        {"threads not counted: as if more than one",
         facts(0, false),
         {cache},
         {"could not be counted", "XDG_CACHE_HOME", "still gets the app's own cache"}},
        {"a thread ran before, and there was nothing to change", facts(3, false, ""), {}, {}},
        {"a thread ran before, no cache folder to hand on",
         facts(3, true, ""),
         {},
         {"3 threads", "GDK_GL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const EnvironmentPlan plan = planDesktopEnvironment(c.facts);
        std::vector<std::string> lines;
        for (const auto& change : plan.changes) {
            lines.push_back(line(change));
            // A change without a reason fails even when its line is the expected one, as the lines
            // leave the reason out.
            EXPECT_FALSE(change.reason.empty()) << line(change);
        }
        // Whole lists are compared, so a missing, extra or reordered change fails.
        EXPECT_EQ(lines, c.changes);
        EXPECT_EQ(plan.forPrograms, c.forPrograms);
        // The module gets the folder however many threads ran.
        EXPECT_EQ(plan.libraryCache, c.facts.libraryCache);
        // Checked both ways: a notice nobody expected fails just as a missing one does.
        EXPECT_EQ(plan.notice.empty(), c.notice.empty()) << plan.notice;
        for (const auto& word : c.notice) {
            // The words may stand anywhere in the notice and in any order, so its wording can
            // change around them.
            EXPECT_NE(plan.notice.find(word), std::string::npos) << word << " in " << plan.notice;
        }
        // This matters for rows that expect a notice but have no cache folder, such as the one
        // with 3 threads and software painting: the notice must not speak of a folder that is not
        // there.
        if (c.notice.empty() || plan.libraryCache.empty()) {
            EXPECT_EQ(plan.notice.find("cache folder"), std::string::npos) << plan.notice;
        }
    }
}

}  // namespace
}  // namespace quovan
