/*
 * Checks the path helpers, mostly as tables of input and expected result. The link tests build a
 * real tree in a temporary folder and move the process into it, so the fixture saves the working
 * directory and puts it back. The other path tests compare text alone and need no files.
 */
#include "base/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "base/home.h"
#include "support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;

TEST(LastPathComponent, TakesTheTextAfterTheLastSlash) {
    // Trailing slashes do not count, so "/usr/bin/node//" still gives "node", but the root stays
    // "/".
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/node", "node"},
        {"/usr/bin/node/", "node"},
        {"/usr/bin/node//", "node"},
        {"node", "node"},
        {"/node", "node"},
        {"/", "/"},
        {"", ""},
        {"/a/b/", "b"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(lastPathComponent(path), name) << path;
}

// A tree with links inside, out of and into a folder, and a loop.
class ResolvedPath : public ::testing::Test {
  protected:
    void SetUp() override {
        // The temporary folder may itself lie behind a link, and the expected paths are built from
        // root, so root must be link-free to match resolved results.
        root = fs::canonical(tmp.path());
        fs::create_directories(root / "real/sub");
        test::writeFile(root / "real/file", "");
        fs::create_directory_symlink(root / "real", root / "abs-link");
        fs::create_directory_symlink("real/sub", root / "rel-link");
        fs::create_symlink("file", root / "real/file-link");
        fs::create_symlink(root / "missing-target", root / "dangling");
        fs::create_symlink("loop", root / "loop");
        previous = fs::current_path();
        // The relative rows and the empty one resolve against this folder.
        fs::current_path(root / "real");
    }
    // Runs before tmp is destroyed, so the process has left the tree by then.
    void TearDown() override { fs::current_path(previous); }
    std::string at(const std::string& rest) const { return root.string() + rest; }

    test::TempDir tmp;
    fs::path root;
    fs::path previous;
};

TEST_F(ResolvedPath, ResolvesLinksDotsAndRelativePaths) {
    // Links are followed before ".." applies: "/rel-link/../file" goes to real/sub, up to real,
    // then to real/file. Missing parts are kept as written, yet ".." still removes them.
    const std::pair<std::string, std::string> cases[] = {
        {at("/real/file"), at("/real/file")},
        {at("/real/file/"), at("/real/file")},
        {at("/abs-link/file"), at("/real/file")},
        {at("/rel-link"), at("/real/sub")},
        {at("/real/file-link"), at("/real/file")},
        {at("/rel-link/../file"), at("/real/file")},  // ".." of the link's target, not of its name
        {at("/real/./sub/./../file"), at("/real/file")},
        {at("//real///file"), at("/real/file")},
        {"file", at("/real/file")},
        {"./sub/../file", at("/real/file")},
        {"../abs-link/sub", at("/real/sub")},
        {"", at("/real")},
        {"~/file", at("/real/~/file")},  // "~" is a plain name
        {at("/real/missing/more"), at("/real/missing/more")},
        {at("/abs-link/missing/../file"), at("/real/file")},
        {at("/dangling/x"), at("/missing-target/x")},
        {"/..", "/"},
        {"/", "/"},
    };
    for (const auto& [path, resolved] : cases) EXPECT_EQ(resolvedPath(path), resolved) << path;
}

TEST_F(ResolvedPath, StopsOnALinkLoop) {
    EXPECT_EQ(resolvedPath(at("/loop/x")), at("/loop/x"));
}

TEST(Home, TakesAnAbsoluteHomeVariableOrElseThePasswordDatabase) {
    // Copied at once, because a later password lookup may overwrite the record.
    const std::string fromDatabase = getpwuid(getuid())->pw_dir;
    // Trailing slashes are dropped, which leaves "/" as an empty string.
    const std::pair<const char*, std::string> cases[] = {
        {"/home/ann", "/home/ann"},      {"/home/ann//", "/home/ann"}, {"/", ""},
        {"relative/home", fromDatabase}, {"", fromDatabase},           {nullptr, fromDatabase},
    };
    for (const auto& [env, expected] : cases) {
        EXPECT_EQ(homeFrom(env), expected) << (env ? env : "(unset)");
    }
}

TEST(StandardizePath, IsTextual) {
    // Only relative paths use cwd: "../up" in "/w/d" gives "/w/up". A ".." above the root is
    // dropped, so "/a/../../b" gives "/b".
    struct Case {
        std::string path, cwd, result;
    } cases[] = {
        {"/a/b/../c", "/x", "/a/c"},
        {"/a/./b/.", "/x", "/a/b"},
        {"/a//b/", "/x", "/a/b"},
        {"rel/dir", "/w/d", "/w/d/rel/dir"},
        {"../up", "/w/d", "/w/up"},
        {"", "/w/d", "/w/d"},
        {"/..", "/x", "/"},
        {"/a/../../b", "/x", "/b"},
        {"/", "/x", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(standardizePath(c.path, c.cwd), c.result) << c.path;
}

TEST(IsWithin, ComparesWholeComponents) {
    EXPECT_TRUE(isWithin("/h/ostrel mission", "/h/ostrel mission"));
    EXPECT_TRUE(isWithin("/h/ostrel mission/a/b", "/h/ostrel mission"));
    // The folder's text is a prefix here too, but the match must end at a slash or at the end of
    // the path.
    EXPECT_FALSE(isWithin("/h/ostrel mission 2", "/h/ostrel mission"));
    EXPECT_FALSE(isWithin("/h/ostrel missionary/a", "/h/ostrel mission"));
    EXPECT_FALSE(isWithin("/h", "/h/ostrel mission"));
    EXPECT_TRUE(isWithin("/anything", "/"));
}

}  // namespace
}  // namespace quovan
