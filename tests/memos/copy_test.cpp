// The copy's name and path rules, and the real "copy" command against a throw-away home.

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "base/paths.h"
#include "memos/copy.h"
#include "memos/memo_home.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The space in the name means each copy made with it also has to carry a space through the
// argument list and into the printed line.
constexpr const char* kName = "20261201 101500.m4a";

// A name needs a lower-case m4a or qta ending, a stem that does not begin with a dot, and no
// slash. Only the last dot decides the ending: "a.b.m4a" passes, while "a.m4a." ends in a bare dot
// and fails.
TEST(CopyNames, OnlyPlainRecordingNamesPass) {
    const std::map<std::string, bool> cases = {
        {"20261201 101500.m4a", true},
        {"a.qta", true},
        {"a.b.m4a", true},
        {"dir/a.m4a", false},
        {"/a.m4a", false},
        {".x.m4a", false},
        {"..", false},
        {"a", false},
        {"a.M4A", false},
        {"", false},
        {"a.m4a.", false},
        {"a.wav", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(isRecordingFileName(name), ok) << name;
}

// The expected strings are built from the temporary folder's path as given, so they match only
// when that path does not itself run through a link.
TEST(CopyPaths, LinksAreResolvedAsFarAsThePathExists) {
    test::TempDir dir;
    const fs::path d = dir.path();
    fs::create_directories(d / "real/sub");
    fs::create_directory_symlink(d / "real", d / "abs");  // absolute target
    fs::create_directory_symlink("real/sub", d / "rel");  // relative target
    // A relative target counts from the folder holding the link, so "back" in real/sub leads to
    // real.
    fs::create_directory_symlink("..", d / "real/sub/back");
    // The two links point at each other, so following them never reaches a file.
    fs::create_symlink("loop2", d / "loop1");
    fs::create_symlink("loop1", d / "loop2");
    const std::string real = (d / "real").string();
    EXPECT_EQ(resolvedPath((d / "abs/sub").string()), real + "/sub");
    EXPECT_EQ(resolvedPath((d / "rel").string()), real + "/sub");
    // Traced step by step: rel becomes real/sub, back climbs to real, and sub goes down again to
    // real/sub.
    EXPECT_EQ(resolvedPath((d / "rel/back/sub").string()), real + "/sub");
    // The existing part, abs, turns into real; the missing rest is appended as written instead of
    // causing a failure.
    EXPECT_EQ(resolvedPath((d / "abs/missing/more").string()), real + "/missing/more");
    // A cycle cannot be resolved, so the path has to come back unchanged, with no error and no
    // endless loop.
    EXPECT_EQ(resolvedPath((d / "loop1/x").string()), (d / "loop1/x").string());
}

// GoogleTest builds a new fixture for each test, so each starts with its own home holding an empty
// notes folder and one recording, and may change both freely.
class CopyCommand : public ::testing::Test {
  protected:
    CopyCommand() {
        fs::create_directories(home.workspace() / "notes");
        home.recording(kName, "recorded audio");
    }
    test::Outcome copy(const std::string& file, const std::string& folder,
                       test::RunOptions options = {}) {
        return home.exe({"copy", file, folder}, std::move(options));
    }
    // The empty case is handled apart because joining a path with "" adds a trailing slash, which
    // would break the exact comparison of output lines.
    std::string ws(const std::string& below = "") const {
        return below.empty() ? home.workspace().string() : (home.workspace() / below).string();
    }
    // Pass the resolved folder here, not the one typed on the command line, since the "copied"
    // line is expected to show the real place. The content check fits only the fixture's own
    // recording.
    void expectCopied(const test::Outcome& outcome, const std::string& argument,
                      const std::string& folder) {
        EXPECT_EQ(outcome.out, "copied: " + argument + " -> " + folder + "/" + argument + "\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(test::readFile(folder + "/" + argument), "recorded audio");
    }
    test::MemoHome home;
};

TEST_F(CopyCommand, RefusesWithTheExactLines) {
    // This recording really exists, so its refusal must come from the name rule and not from a
    // missing file.
    home.recording("a.M4A");
    const fs::path outside = home.home() / "outside";
    fs::create_directories(outside);
    test::writeFile(home.workspace() / "a-file", "x");
    // The sibling's path begins with the workspace's whole path, so a plain text prefix test would
    // wrongly take it as inside.
    fs::create_directories(home.workspace().string() + " 2");
    struct Case {
        std::string file, folder, line;
    } cases[] = {
        {"dir/" + std::string(kName), ws(),
         "refused: dir/" + std::string(kName) + " is not a recording's file name"},
        {".hidden.m4a", ws(), "refused: .hidden.m4a is not a recording's file name"},
        {"..", ws(), "refused: .. is not a recording's file name"},
        {"noextension", ws(), "refused: noextension is not a recording's file name"},
        {"a.M4A", ws(), "refused: a.M4A is not a recording's file name"},
        {"", ws(), "refused:  is not a recording's file name"},
        // No folder check for a missing recording, so the bad folder goes unmentioned.
        {"missing.m4a", "/nowhere", "refused: no recording named missing.m4a"},
        {kName, outside.string(),
         "refused: " + outside.string() + " is not a folder inside the ostrel mission workspace"},
        {kName, ws("notes/../.."),
         "refused: " + ws("notes/../..") + " is not a folder inside the ostrel mission workspace"},
        {kName, ws() + " 2",
         "refused: " + ws() + " 2 is not a folder inside the ostrel mission workspace"},
        {kName, ws("a-file"),
         "refused: " + ws("a-file") + " is not a folder inside the ostrel mission workspace"},
        {kName, ws("not-yet"),
         "refused: " + ws("not-yet") + " is not a folder inside the ostrel mission workspace"},
    };
    // Refusals go to standard output with status 2, which sets them apart from failures during the
    // copy, which end with 1.
    for (const auto& c : cases) {
        const auto outcome = copy(c.file, c.folder);
        EXPECT_EQ(outcome.out, c.line + "\n") << c.file << " " << c.folder;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 2) << c.file << " " << c.folder;
    }
    EXPECT_THAT(test::namesIn(outside), ElementsAre());
    EXPECT_THAT(test::namesIn(home.workspace() / "notes"), ElementsAre());
}

TEST_F(CopyCommand, CopiesIntoTheWorkspaceItselfAndKeepsOnTheSecondRun) {
    // Permissions and modification time travel with the data.
    const fs::path source = home.recordings() / kName;
    // Owner read and write plus group read make 0640, the mode checked on the copy below.
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The first entry is the access time and the second the modification time. A fixed value shows
    // up a copy that was merely stamped with the current time.
    const timespec times[2] = {{1796120100, 0}, {1796120100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    expectCopied(copy(kName, ws()), kName, ws());
    struct stat info {};
    ASSERT_EQ(::stat((home.workspace() / kName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1796120100);

    // With the source changed, a second run that copied again would be caught by the old content
    // no longer being there.
    test::writeFile(source, "changed since");
    // The "/." must vanish from the "kept" line, which names the resolved folder.
    const auto again = copy(kName, ws() + "/.");
    EXPECT_EQ(again.out, "kept: " + ws() + "/" + kName + " is already there\n");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(test::readFile(home.workspace() / kName), "recorded audio");
    EXPECT_THAT(test::namesIn(home.workspace()), ElementsAre(kName, "notes"));
}

TEST_F(CopyCommand, DotsAndLinksAreResolvedBeforeTheTest) {
    // ".." that climbs back into the workspace, shown resolved.
    expectCopied(copy(kName, ws("notes/../notes/./")), kName, ws("notes"));

    // A link from outside into the workspace is accepted; the line shows the real folder.
    fs::create_directories(home.workspace() / "deep/er");
    const fs::path in = home.home() / "shortcut";
    fs::create_directory_symlink(home.workspace() / "deep", in);
    expectCopied(copy(kName, (in / "er").string()), kName, ws("deep/er"));

    // A link inside the workspace that points outside is refused.
    const fs::path outside = home.home() / "outside";
    fs::create_directories(outside);
    // The path of this link lies inside the workspace and only its target does not, so the test
    // must look at the resolved path. The refusal still quotes the folder as typed.
    fs::create_directory_symlink(outside, home.workspace() / "escape");
    const auto refused = copy(kName, ws("escape"));
    EXPECT_EQ(refused.out, "refused: " + ws("escape") +
                               " is not a folder inside the ostrel mission workspace\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(test::namesIn(outside), ElementsAre());
}

TEST_F(CopyCommand, WorkspaceReachedThroughALinkedHomeStillMatches) {
    // The workspace root is resolved too: a home behind a link must not refuse everything.
    const fs::path linkedHome = home.home().string() + "-link";
    fs::create_directory_symlink(home.home(), linkedHome);
    const auto outcome =
        home.exe({"copy", kName, ws("notes")}, {.env = {{"HOME", linkedHome.string()}}});
    // The link stands beside the home, not in it, so it is removed by hand, before any expectation
    // can fail. Removing a link leaves the folder it points to alone.
    fs::remove(linkedHome);
    expectCopied(outcome, kName, ws("notes"));
}

TEST_F(CopyCommand, RelativeFolderIsTakenFromTheWorkingFolder) {
    const auto outcome = copy(kName, "notes", {.cwd = home.workspace()});
    expectCopied(outcome, kName, ws("notes"));
    // From notes, ".." is the workspace root, which is itself an allowed destination.
    const auto up = copy(kName, "..", {.cwd = home.workspace() / "notes"});
    expectCopied(up, kName, ws());
}

TEST_F(CopyCommand, DanglingLinkAtTheDestinationIsNeitherFollowedNorReplaced) {
    const fs::path target = home.home() / "would-be-written";
    // The link's target does not exist, so an existence check that follows links sees nothing
    // there. The refusal to replace must then come from the step that puts the file in place.
    fs::create_symlink(target, home.workspace() / "notes" / kName);
    const auto outcome = copy(kName, ws("notes"));
    EXPECT_EQ(outcome.out, "error: File exists\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(home.workspace() / "notes" / kName));
    EXPECT_THAT(test::namesIn(home.workspace() / "notes"), ElementsAre(kName));
}

TEST_F(CopyCommand, FailureHalfWayLeavesNothingBehind) {
    home.recording("big.m4a", std::string(1 << 20, 'a'));
    // 64 blocks of 512 bytes: the write past 32 KiB fails with "File too large".
    const auto limited = test::run(
        "/bin/sh",
        {"-c", "ulimit -f 64 && exec \"$0\" copy big.m4a \"$1\"", QUOVAN_EXE, ws("notes")},
        {.env = {{"HOME", home.home().string()}}});
    // Crossing the size limit also raises SIGXFSZ, which ends a process by default. This line and
    // status 1 can appear only if the command outlives that signal and sees the write fail.
    EXPECT_EQ(limited.out, "error: File too large\n");
    EXPECT_EQ(limited.err, "");
    EXPECT_EQ(limited.status, 1);
    // Neither the final name nor a temporary one may remain, or the retry below could find a
    // partial file.
    EXPECT_THAT(test::namesIn(home.workspace() / "notes"), ElementsAre());
    // The next run is a full copy, not a "kept" of a truncated file.
    const auto retry = copy("big.m4a", ws("notes"));
    EXPECT_EQ(retry.status, 0);
    EXPECT_EQ(fs::file_size(home.workspace() / "notes/big.m4a"), 1u << 20);
}

TEST_F(CopyCommand, FolderNamedLikeARecordingIsAnErrorNotAHalfCopy) {
    // The name passes the name rule and something by that name exists, so the failure comes from
    // the copy itself: status 1, not 2.
    fs::create_directories(home.recordings() / "folder.m4a/inner");
    const auto outcome = copy("folder.m4a", ws("notes"));
    EXPECT_EQ(outcome.out, "error: Is a directory\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(test::namesIn(home.workspace() / "notes"), ElementsAre());
}

TEST_F(CopyCommand, RecordingThatIsALinkIsCopiedAsTheLink) {
    const fs::path elsewhere = home.home() / "elsewhere.m4a";
    test::writeFile(elsewhere, "linked audio");
    fs::create_symlink(elsewhere, home.recordings() / "linked.m4a");
    const auto outcome = copy("linked.m4a", ws("notes"));
    EXPECT_EQ(outcome.out, "copied: linked.m4a -> " + ws("notes") + "/linked.m4a\n");
    EXPECT_EQ(outcome.status, 0);
    ASSERT_TRUE(fs::is_symlink(home.workspace() / "notes/linked.m4a"));
    // The link's target must be carried over unchanged. It is absolute, so it still leads to the
    // same file from the new folder.
    EXPECT_EQ(fs::read_symlink(home.workspace() / "notes/linked.m4a"), elsewhere);
    EXPECT_THAT(test::namesIn(home.workspace() / "notes"), ElementsAre("linked.m4a"));
}

TEST(CopyCore, NameTakenMeanwhileIsNeverReplaced) {
    // The destination appears after the "kept" check: the copy must fail, not overwrite.
    test::TempDir dir;
    test::writeFile(dir.path() / "src.m4a", "new data");
    test::writeFile(dir.path() / "out/src.m4a", "someone else's");
    // Calling the function directly skips the command's earlier "kept" check, which would
    // otherwise end the run first. It returns 0 on success and an errno value on failure.
    EXPECT_EQ(copyWithoutReplacing((dir.path() / "src.m4a").string(), (dir.path() / "out").string(),
                                   "src.m4a"),
              EEXIST);
    EXPECT_EQ(test::readFile(dir.path() / "out/src.m4a"), "someone else's");
    EXPECT_THAT(test::namesIn(dir.path() / "out"), ElementsAre("src.m4a"));
    // A destination folder that is gone is reported, not created.
    EXPECT_EQ(copyWithoutReplacing((dir.path() / "src.m4a").string(),
                                   (dir.path() / "vanished").string(), "src.m4a"),
              ENOENT);
}

TEST(CopyCore, LongestNamesStillCopy) {
    // The temporary name must not be longer than the final one.
    test::TempDir dir;
    const std::string name = std::string(251, 'n') + ".m4a";  // 255 bytes, the most a name holds
    test::writeFile(dir.path() / "src.m4a", "data");
    fs::create_directory(dir.path() / "out");
    // With 255 bytes already used, a temporary name made by adding even one character to the final
    // name would be too long to create.
    EXPECT_EQ(copyWithoutReplacing((dir.path() / "src.m4a").string(), (dir.path() / "out").string(),
                                   name),
              0);
    EXPECT_THAT(test::namesIn(dir.path() / "out"), ElementsAre(name));
}

}  // namespace
}  // namespace quovan
