// The real executable, run with a throw-away home folder. It runs from a folder of its own, where
// no desktop module lies beside it, so the desktop path ends at once with its own status.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "build_config.h"
#include "support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::TempDir;

// Runs a copy of the built program as a child process and compares its output, error text and exit
// status. The copy is shared by the whole suite, while each test has its own home folder, whose
// contents decide whether the program reports full disk access. Most tests are tables of argument
// lists run through expectCases; the desktop path is recognised by this status and the message
// below. The last test reads the manual page and holds the help text against it.
constexpr int kDesktop = 69;
// Compared as a prefix, so the program may add details after it.
constexpr const char* kDesktopMessage = "quovan-hub: the desktop face is not available";
constexpr const char* kNo = "full-disk-access: no\n";
constexpr const char* kYes = "full-disk-access: yes\n";
constexpr const char* kUsage = "usage: copy <file> <folder>\n";
// The literals join into one line, which must match the error output in full.
constexpr const char* kRefused =
    "Quovan Hub runs only the hub's own scripts (~/.local/share/quovan-hub, "
    "~/.config/quovan-hub/reminders)\n";

class Dispatch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bin = std::make_unique<TempDir>();
        // Copying the file alone leaves the desktop module behind. The permissions come along, so
        // the copy can be run.
        fs::copy_file(QUOVAN_EXE, bin->path() / "quovan-hub");
    }
    // Lets go of the folder when the suite ends instead of at static destruction.
    static void TearDownTestSuite() { bin.reset(); }

    Outcome exe(const std::vector<std::string>& args) {
        return test::run((bin->path() / "quovan-hub").string(), args,
                         {.env = {{"HOME", home.path().string()}}});
    }
    // An empty file at this path is enough to turn the answer from kNo to kYes.
    void grantFullDiskAccess() {
        test::writeFile(home.path() / "Library/Application Support/com.apple.TCC/TCC.db", "");
    }
    void expectDesktop(const std::vector<std::string>& args) {
        auto o = exe(args);
        EXPECT_EQ(o.status, kDesktop) << ::testing::PrintToString(args);
        EXPECT_EQ(o.out, "") << ::testing::PrintToString(args);
        EXPECT_TRUE(o.err.starts_with(kDesktopMessage)) << o.err;
    }

    static inline std::unique_ptr<TempDir> bin;
    // googletest builds a new fixture for each test, so access granted in one does not carry over
    // to the next.
    TempDir home;
};

struct Case {
    std::vector<std::string> args;
    // Not owned: a row built with c_str() needs its string to outlive the table.
    const char* out;
    const char* err;
    int status;
};

// A free function cannot reach the fixture's exe, so the caller passes a lambda that can.
void expectCases(const std::vector<Case>& cases, const std::function<Outcome(const Case&)>& run) {
    for (const auto& c : cases) {
        auto o = run(c);
        const auto label = ::testing::PrintToString(c.args);
        EXPECT_EQ(o.out, c.out) << label;
        EXPECT_EQ(o.err, c.err) << label;
        EXPECT_EQ(o.status, c.status) << label;
    }
}

// The command must be the first word left once the -psn arguments are dropped, and must match
// whole and in the same case. So "foo check", "CHECK", "--run=x" and " check" all open the
// desktop, as does an empty list.
TEST_F(Dispatch, AnythingButAFirstCommandWordStartsTheDesktop) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-psn_0_12345"},
        {"-psn"},
        {"-psn_0_1", "-psn_0_2"},
        {"--Rights"},
        {"CHECK"},
        {"Memos"},
        {"help"},
        {"-h"},
        {"--Help"},
        {"-version"},
        {"--versions"},
        {"foo", "--help"},
        {"foo", "--version"},
        {"run"},
        {"--run=x"},
        {" check"},
        {""},
        {"foo", "check"},
        {"foo", "--rights"},
        {"foo", "--run", "/bin/sh"},
        {"-psn_0_1", "foo", "memos"},
    };
    for (const auto& args : cases) expectDesktop(args);
}

// check reports "no" but still ends with 0, since it did its job; memos and copy print the same
// line and end with 3. --run never reaches that check and refuses with 64.
TEST_F(Dispatch, CommandsWithoutFullDiskAccess) {
    expectCases(
        {
            {{"check"}, kNo, "", 0},
            {{"check", "extra", "words"}, kNo, "", 0},
            {{"-psn_0_1", "check", "-psn_0_2"}, kNo, "", 0},
            {{"memos"}, kNo, "", 3},
            {{"memos", "2026-12-01", "more"}, kNo, "", 3},
            {{"copy"}, kNo, "", 3},  // the access check comes before the arguments
            {{"copy", "a.m4a"}, kNo, "", 3},
            {{"copy", "a.m4a", "notes"}, kNo, "", 3},
            {{"--run"}, "", kRefused, 64},
            {{"--run", "-psn_0_1"}, "", kRefused, 64},
            {{"--run", "/usr/bin/env", "sh"}, "", kRefused, 64},
        },
        [&](const Case& c) { return exe(c.args); });
}

// copy takes exactly two arguments, counted after -psn words are removed: "copy -psn_0_1 a.m4a"
// has one and gets the usage text with status 2.
TEST_F(Dispatch, CommandsWithFullDiskAccess) {
    grantFullDiskAccess();
    expectCases(
        {
            {{"check"}, kYes, "", 0},
            {{"check", "memos"}, kYes, "", 0},
            {{"copy"}, kUsage, "", 2},
            {{"copy", "a.m4a"}, kUsage, "", 2},
            {{"copy", "-psn_0_1", "a.m4a"}, kUsage, "", 2},
            {{"copy", "a.m4a", "notes", "extra"}, kUsage, "", 2},
        },
        [&](const Case& c) { return exe(c.args); });
}

TEST_F(Dispatch, ProcessSerialNumbersAndExtraWordsChangeNothing) {
    // Whatever the memo tools answer here, the dispatcher must hand them the same arguments.
    grantFullDiskAccess();
    // The noisy form comes first, the plain one second. "-psn_x" shows that the prefix is enough,
    // without digits.
    const std::pair<std::vector<std::string>, std::vector<std::string>> same[] = {
        {{"copy", "-psn_0_1", "a.m4a", "notes"}, {"copy", "a.m4a", "notes"}},
        {{"-psn_0_9", "copy", "a.m4a", "-psn_x", "notes"}, {"copy", "a.m4a", "notes"}},
        {{"memos", "-psn_0_1"}, {"memos"}},
        {{"memos", "2026-12-01", "ignored"}, {"memos", "2026-12-01"}},
    };
    for (const auto& [with, without] : same) {
        auto a = exe(with);
        auto b = exe(without);
        const auto label = ::testing::PrintToString(with);
        EXPECT_EQ(a.out, b.out) << label;
        EXPECT_EQ(a.err, b.err) << label;
        EXPECT_EQ(a.status, b.status) << label;
        // Without access both runs would print kNo and agree for the wrong reason.
        EXPECT_NE(a.out, kNo) << label;
    }
}

// --help and --version print and end like a command word, wherever the -psn arguments stand and
// whatever follows; they need no module, so the desktop path's 69 would show here.
TEST_F(Dispatch, HelpAndVersionPrintAndEnd) {
    const std::string version = std::string("quovan-hub ") + build::version + "\n";
    const std::string help = exe({"--help"}).out;
    // The rows below compare the help with itself, so an empty or wrong text has to stop the test
    // here.
    ASSERT_TRUE(help.starts_with("Usage: quovan-hub [COMMAND [ARGUMENTS...]]\n")) << help;
    expectCases(
        {
            {{"--help"}, help.c_str(), "", 0},
            {{"--help", "check"}, help.c_str(), "", 0},
            {{"-psn_0_1", "--help"}, help.c_str(), "", 0},
            {{"--version"}, version.c_str(), "", 0},
            {{"--version", "--help"}, version.c_str(), "", 0},
            {{"-psn_0_1", "--version", "-psn_0_2"}, version.c_str(), "", 0},
        },
        [&](const Case& c) { return exe(c.args); });
    // The rows take the version from the build, so its form, three numbers joined by dots, is
    // checked separately.
    EXPECT_TRUE(std::regex_match(version, std::regex("quovan-hub [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version;
}

// The help names every command word and exit status that the manual page describes, and the
// manual; a word or status added to one and not the other shows here.
TEST_F(Dispatch, HelpAgreesWithTheManualPage) {
    const std::string help = exe({"--help"}).out;
    const std::string page = test::readFile(fs::path(QUOVAN_SOURCE_DIR) / "package/quovan-hub.1");
    auto section = [&](const std::string& name) {
        const auto start = page.find(".SH " + name + "\n");
        EXPECT_NE(start, std::string::npos) << name;
        // For the last section end is npos; the count is then larger than what remains and substr
        // stops at the end of the page.
        const auto end = page.find("\n.SH ", start + 1);
        return page.substr(start, end - start);
    };
    // Each entry of a section: the first word of the line after ".TP", dashes unescaped.
    auto entries = [](const std::string& text) {
        std::set<std::string> found;
        static const std::regex tagged(R"(\.TP\n\.BR? ([^ \n]+))");
        for (std::sregex_iterator i(text.begin(), text.end(), tagged), e; i != e; ++i) {
            // The page writes "\-\-help", which becomes "--help" as in the help text.
            found.insert(std::regex_replace((*i)[1].str(), std::regex(R"(\\-)"), "-"));
        }
        return found;
    };
    const auto commands = entries(section("COMMANDS"));
    // Equal sets, so a word added to the page or dropped from it fails as well.
    EXPECT_EQ(commands, (std::set<std::string>{"--rights", "check", "memos", "copy", "--run",
                                               "--help", "--version"}));
    for (const auto& word : commands) {
        // The line start, two spaces and a following space keep a mention in running text from
        // counting as an entry.
        EXPECT_NE(help.find("\n  " + word + " "), std::string::npos) << word << " in\n" << help;
    }
    const auto statuses = entries(section("EXIT STATUS"));
    // Also keeps the loop below from passing on an empty set if the page's markup changes.
    EXPECT_EQ(statuses.size(), 9u);
    for (const auto& status : statuses) {
        EXPECT_TRUE(std::regex_search(help, std::regex("\n  " + status + " +[a-z-]")))
            << status << " in\n"
            << help;
    }
    EXPECT_NE(help.find("man 1 quovan-hub"), std::string::npos) << help;
}

}  // namespace
}  // namespace quovan
