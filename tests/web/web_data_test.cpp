// Where the web data lives and how it leaves the script folder of earlier versions: the folder
// decision as a table over a throw-away home, and the move over real folders (a rename, a copy to
// another file system, and the cases that must leave everything as it was).

#include "web/web_data.h"

#include "base/app_folders.h"

#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;
using web::moveWebData;
using web::placeWebData;
using web::WebDataMove;
using Data = web::WebDataPlace::Data;

// A throw-away home folder. `dir` must be declared before `path`, because members are initialised
// in that order and `path` is read from it. The canonical form removes any link in the temporary
// folder's own path, so expected paths can be compared as text.
struct Home {
    test::TempDir dir;
    fs::path path = fs::canonical(dir.path());
    // Joins as text, so trailing slashes in `rest` reach the tested code as the row wrote them, as
    // with "xdg/data//".
    std::string operator/(const std::string& rest) const { return path.string() + "/" + rest; }
};

// The new folders follow the given values only while those are absolute and lead outside the
// script folders; otherwise they fall back to the defaults under the home. The old folder follows
// the given value even then, because it has to name the place where the earlier data really lies.
TEST(WebDataFolders, LieOutsideBothScriptFolders) {
    struct Case {
        const char* name;
        // Left empty by rows that need nothing on disk.
        std::function<void(const Home&)> prepare;
        std::optional<std::string> dataHome, cacheHome;  // relative to the home, unless absolute
        std::string data, cache, oldData;                // likewise; "" for none
    };
    // Returns a preparation step that makes `at` a link to the folder `target`. Capturing by copy
    // matters: both parameters are references to temporaries that are gone by the time the step
    // runs.
    const auto link = [](const std::string& target, const std::string& at) {
        return [=](const Home& home) {
            fs::create_directories(home / target);
            fs::create_directories(fs::path(home / at).parent_path());
            fs::create_directory_symlink(home / target, home / at);
        };
    };
    // The linked rows show that places are compared after links are resolved. With xdg/data linked
    // to a folder inside the scripts, its text looks harmless, yet the data would land among the
    // scripts, so the default is used. When the default is itself linked there, no place is left
    // and the data folder is empty.
    const Case cases[] = {
        {"defaults",
         {},
         {},
         {},
         ".local/share/quovan-hub-web",
         ".cache/quovan-hub",
         ".local/share/quovan-hub/web"},
        {"XDG folders",
         {},
         "xdg/data",
         "xdg/cache",
         "xdg/data/quovan-hub-web",
         "xdg/cache/quovan-hub",
         "xdg/data/quovan-hub/web"},
        {"trailing slashes",
         {},
         "xdg/data//",
         "xdg/cache/",
         "xdg/data/quovan-hub-web",
         "xdg/cache/quovan-hub",
         "xdg/data/quovan-hub/web"},
        {"empty values",
         {},
         "=",
         "=",
         ".local/share/quovan-hub-web",
         ".cache/quovan-hub",
         ".local/share/quovan-hub/web"},
        // Relative values are ignored for the new folders; GLib took them for the old one.
        {"relative values",
         {},
         "@rel/data",
         "@rel/cache",
         ".local/share/quovan-hub-web",
         ".cache/quovan-hub",
         "@rel/data/quovan-hub/web"},
        {"data folder inside the scripts",
         {},
         ".local/share/quovan-hub",
         "xdg/cache",
         ".local/share/quovan-hub-web",
         "xdg/cache/quovan-hub",
         ".local/share/quovan-hub/quovan-hub/web"},
        {"data folder inside the reminders",
         {},
         ".config/quovan-hub/reminders/x",
         {},
         ".local/share/quovan-hub-web",
         ".cache/quovan-hub",
         ".config/quovan-hub/reminders/x/quovan-hub/web"},
        {"cache folder inside the scripts",
         {},
         {},
         ".local/share/quovan-hub/c",
         ".local/share/quovan-hub-web",
         ".cache/quovan-hub",
         ".local/share/quovan-hub/web"},
        {"data folder linked into the scripts",
         link(".local/share/quovan-hub/d", "xdg/data"),
         "xdg/data",
         {},
         ".local/share/quovan-hub-web",
         ".cache/quovan-hub",
         "xdg/data/quovan-hub/web"},
        {"no folder outside the scripts",
         link(".local/share/quovan-hub/d", ".local/share/quovan-hub-web"),
         {},
         {},
         "",
         ".cache/quovan-hub",
         ".local/share/quovan-hub/web"},
        {"the script folder itself linked",
         link("elsewhere", ".local/share/quovan-hub"),
         "elsewhere",
         {},
         ".local/share/quovan-hub-web",
         ".cache/quovan-hub",
         "elsewhere/quovan-hub/web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        // Calling an empty std::function throws, so rows without a preparation are skipped here.
        if (c.prepare) c.prepare(home);
        // Turns a row's shorthand into the value of the variable. No value means unset, "=" means
        // set but empty, "@rel/data" gives the relative "rel/data", and anything else is placed
        // under the home.
        const auto value = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
            if (!v) return std::nullopt;
            if (*v == "=") return std::string();
            if (v->starts_with('@')) return v->substr(1);
            return home / *v;
        };
        // The same shorthand for the results, except that an empty string means no folder. It must
        // stay empty, or it would turn into the home itself.
        const auto expected = [&](const std::string& v) -> std::string {
            if (v.empty()) return {};
            if (v.starts_with('@')) return v.substr(1);
            return home / v;
        };
        // Both values are kept in variables because the call below takes pointers into their text.
        const auto dataHome = value(c.dataHome);
        const auto cacheHome = value(c.cacheHome);
        // A null pointer stands for an unset variable, as getenv reports it, and is kept apart
        // from the empty value.
        const auto folders =
            webDataFolders(home.path.string(), dataHome ? dataHome->c_str() : nullptr,
                           cacheHome ? cacheHome->c_str() : nullptr);
        EXPECT_EQ(folders.data, expected(c.data));
        EXPECT_EQ(folders.cache, expected(c.cache));
        // The library cache is a subfolder of the cache, so a row that moves the cache moves this
        // one with it.
        EXPECT_EQ(folders.libraryCache, c.cache.empty() ? "" : expected(c.cache) + "/libraries");
        EXPECT_EQ(folders.oldData, expected(c.oldData));
    }
}

// An old web folder as earlier versions left it: a cookie database and some storage.
constexpr auto kCookieMode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;  // not what is made

// Besides plain contents, the old folder holds what a careless copy would lose: a subfolder, an
// unusual file mode and a link. The link is relative, so its text must arrive unchanged.
void writeOldData(const fs::path& web) {
    test::writeFile(web / "cookies.sqlite", "cookies");
    test::writeFile(web / "localstorage/http_127.0.0.1_0.localstorage", "storage");
    fs::permissions(web / "cookies.sqlite", kCookieMode);
    fs::create_symlink("cookies.sqlite", web / "link");
}

// Checks that a folder holds exactly what writeOldData put there. The tests also run it on the old
// folder, to show that a refused or failed move left it intact.
void expectMovedData(const fs::path& web) {
    EXPECT_EQ(test::readFile(web / "cookies.sqlite"), "cookies");
    EXPECT_EQ(test::readFile(web / "localstorage/http_127.0.0.1_0.localstorage"), "storage");
    EXPECT_EQ(fs::status(web / "cookies.sqlite").permissions(), kCookieMode);
    // Reads the text of the link instead of following it. It throws if the link was turned into an
    // ordinary file, which fails the test too.
    EXPECT_EQ(fs::read_symlink(web / "link"), "cookies.sqlite");
}

// Covers moves within one file system. Whatever the outcome, the old data must be found whole in
// one of the two places, and data already at the new place must not be overwritten.
TEST(MoveWebData, MovesOnceAndNeverReplacesOrLosesAnything) {
    struct Case {
        const char* name;
        std::function<void(const Home&)> prepare;
        WebDataMove outcome;
        // False in this column or the next leaves that folder unchecked; it does not assert that
        // the data is gone.
        bool oldKept;      // the old folder still holds its data
        bool newMoved;     // the new folder holds the old data
        std::string said;  // a piece of the message; "" for none
    };
    const auto old = [](const Home& home) { writeOldData(home / "share/quovan-hub/web"); };
    const Case cases[] = {
        {"nothing to move", {}, WebDataMove::nothingToMove, false, false, ""},
        {"renamed", old, WebDataMove::renamed, false, true, ""},
        {"new folder already there",
         [&](const Home& home) {
             old(home);
             test::writeFile(home / "share/quovan-hub-web/cookies.sqlite", "newer");
         },
         WebDataMove::newExists, true, false, "exists already"},
        {"a dangling link at the new place",
         [&](const Home& home) {
             old(home);
             fs::create_directories(home / "share");
             // The link's target does not exist, so a check that follows links would call the
             // place free. It still counts as taken.
             fs::create_symlink(home / "gone", home / "share/quovan-hub-web");
         },
         WebDataMove::newExists, true, false, "exists already"},
        {"new place unusable",
         [&](const Home& home) {
             old(home);
             // A plain file where the new folder's parent should be: no folder can be made below
             // it, so the move fails for root as well.
             test::writeFile(home / "share-file", "");
         },
         WebDataMove::failed, true, false, "it stays there"},
        {"old place is a file",
         [](const Home& home) { test::writeFile(home / "share/quovan-hub/web", "x"); },
         WebDataMove::nothingToMove, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        if (c.prepare) c.prepare(home);
        const std::string from = home / "share/quovan-hub/web";
        // This row is picked out by its name, so renaming it in the table means changing the text
        // here too.
        const std::string to = std::string(c.name) == "new place unusable"
                                   ? home / "share-file/quovan-hub-web"
                                   : home / "share/quovan-hub-web";
        const auto result = moveWebData(from, to);
        EXPECT_EQ(result.outcome, c.outcome);
        // Outcomes that need no attention say nothing. The others must name the old folder, so the
        // reader of the message knows where the data still is.
        if (c.said.empty()) {
            EXPECT_EQ(result.message, "");
        } else {
            EXPECT_NE(result.message.find(c.said), std::string::npos) << result.message;
            EXPECT_NE(result.message.find(from), std::string::npos) << result.message;
        }
        if (c.oldKept) expectMovedData(from);
        if (c.newMoved) {
            expectMovedData(to);
            // symlink_status does not follow links, so a link left behind at the old place would
            // be noticed as well.
            EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
            EXPECT_TRUE(fs::is_directory(home / "share/quovan-hub")) << "the scripts' folder stays";
        }
        // is_directory follows links and is false for the dangling one, so this reads only the row
        // with a real newer folder and shows that its file was not replaced.
        if (c.outcome == WebDataMove::newExists && fs::is_directory(to)) {
            EXPECT_EQ(test::readFile(fs::path(to) / "cookies.sqlite"), "newer");
        }
    }
}

// Neither "new" nor "new/data" exists beforehand, so the move has to make both. They must come out
// as 0700, open to the owner alone, however the default mode of new folders is set.
TEST(MoveWebData, MakesTheMissingFoldersPrivate) {
    Home home;
    writeOldData(home / "old/web");
    const std::string to = home / "new/data/quovan-hub-web";
    EXPECT_EQ(moveWebData(home / "old/web", to).outcome, WebDataMove::renamed);
    expectMovedData(to);
    for (const char* folder : {"new", "new/data"}) {
        EXPECT_EQ(fs::status(home / folder).permissions(), fs::perms::owner_all) << folder;
    }
}

// keepPrivate makes the folder where it is missing and narrows its mode where it is too open. It
// answers 0 on success and an errno value otherwise.
TEST(KeepPrivate, TheWebDataFolderIsTheUsersAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
        int error;
    };
    const Case cases[] = {
        {"missing, with its parents", {}, 0},
        {"left open by an earlier start",
         [](const std::string& folder) {
             fs::create_directories(folder);
             // This is mode 0755, readable by everyone; it must come back as 0700.
             fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
         },
         0},
        {"already private",
         [](const std::string& folder) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_all);
         },
         0},
        {"a file in its place", [](const std::string& folder) { test::writeFile(folder, "x"); },
         ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        const std::string folder = home / "data/quovan-hub-web";
        if (c.prepare) c.prepare(folder);
        EXPECT_EQ(web::keepPrivate(folder), c.error);
        // With a file in the folder's place there is no folder whose mode could be checked.
        if (c.error != 0) continue;
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    }
}

// A folder on another file system than the temporary one, when there is one (/dev/shm).
std::optional<fs::path> otherFileSystem(const fs::path& than) {
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat a {
    }, b{};
    // Equal device numbers mean one file system, where a rename would succeed and the copy would
    // never be tried. If either path cannot be examined, the answer is also none, and callers skip
    // or do without.
    if (::stat("/dev/shm", &a) != 0 || ::stat(than.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        return std::nullopt;
    }
    // mkdtemp replaces the X's in this very buffer, so after the call `pattern` holds the name of
    // the folder it made.
    std::string pattern = "/dev/shm/quovan-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return fs::path(pattern);
}

// A rename cannot cross file systems, so here the move has to copy first and remove the old data
// only afterwards.
TEST(MoveWebData, CopiesToAnotherFileSystemThenRemovesTheOld) {
    Home home;
    const auto other = otherFileSystem(home.path);
    if (!other) GTEST_SKIP() << "no second file system here";
    // Removes the folder under /dev/shm on every way out of the test, since it lies outside the
    // throw-away home.
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{*other};

    writeOldData(home / "old/web");
    const std::string to = (*other / "share/quovan-hub-web").string();
    // What a start that ended during the copy left behind.
    test::writeFile(to + ".partial/cookies.sqlite", "half");
    // The leftover says "half" where the old data says "cookies", so the checks below fail if the
    // copy picks up that file instead of starting afresh.
    const auto result = moveWebData(home / "old/web", to);
    EXPECT_EQ(result.outcome, WebDataMove::copied) << result.message;
    EXPECT_EQ(result.message, "");
    expectMovedData(to);
    EXPECT_FALSE(fs::exists(home / "old/web"));
    EXPECT_FALSE(fs::exists(to + ".partial"));

    // Once there, a second old folder is left alone.
    writeOldData(home / "old/web");
    // The second old folder holds the same contents, but the new place is taken now, so the answer
    // is newExists and the old folder stays complete.
    EXPECT_EQ(moveWebData(home / "old/web", to).outcome, WebDataMove::newExists);
    expectMovedData(home / "old/web");
}

// A place the copy runs out of room in, part-way: a tiny file system of its own where the test may
// mount one (as root), else an entry of the old data that this (ordinary) user cannot read.
struct FailingCopy {
    // Stays empty when an ordinary user has no second file system; ready() is then false and the
    // test is skipped.
    fs::path newParent;  // the new place's parent, on another file system than the old data
    bool mounted = false;
    std::optional<fs::path> shm;

    // Must run after writeOldData, because it adds to the old data the entry that makes the copy
    // fail. Root can read a file of any mode, so for root the copy has to run out of space
    // instead.
    explicit FailingCopy(const Home& home, const fs::path& oldData) {
        if (::geteuid() == 0) {
            newParent = home / "small";
            fs::create_directories(newParent);
            // 64 KiB is enough for the small files but not for the 1 MiB file below (1 << 20
            // bytes), which is sixteen times as large.
            mounted = ::mount("tmpfs", newParent.c_str(), "tmpfs", 0, "size=64k") == 0;
            // More than the file system holds: the copy fails after its first files.
            test::writeFile(oldData / "zz-large", std::string(1 << 20, 'x'));
        } else {
            shm = otherFileSystem(home.path);
            if (shm) newParent = *shm;
            test::writeFile(oldData / "zz-secret", "x");
            // With no permissions at all the file is still listed in its folder but cannot be
            // opened by this user, so the copy stops at it.
            fs::permissions(oldData / "zz-secret", fs::perms::none);
        }
    }
    // Root may be refused the mount, and an ordinary user may have no second file system. Either
    // way there is nothing to test.
    bool ready() const { return mounted || shm; }
    // Clears whichever obstacle was set up, without knowing which. Removing a file that is not
    // there is no error, and the unreadable file is only made readable, so the next copy takes it
    // along.
    void mend(const fs::path& oldData) {
        fs::remove(oldData / "zz-large");
        if (fs::exists(fs::symlink_status(oldData / "zz-secret"))) {
            fs::permissions(oldData / "zz-secret", fs::perms::owner_read);
        }
    }
    ~FailingCopy() {
        // MNT_DETACH takes the mount out of the tree even if something still uses it. The test
        // declares this object after the home, so it is destroyed first and the mount is gone
        // before the home is.
        if (mounted) ::umount2(newParent.c_str(), MNT_DETACH);
        if (shm) fs::remove_all(*shm);
    }
};

// Only the new place varies between the tests; the old data and the cache sit at fixed places in
// the home.
WebDataFolders foldersIn(const Home& home, const std::string& newData) {
    WebDataFolders folders;
    folders.data = newData;
    folders.cache = home / "cache/quovan-hub";
    folders.oldData = home / "share/quovan-hub/web";
    return folders;
}

// The user stays signed in: whatever happens to the move, the cookies this run uses are the
// ones the user had, and a failed move is tried again at the next start.
TEST(PlaceWebData, KeepsTheSignInWhateverTheMoveMeets) {
    struct Case {
        const char* name;
        // Lays out the home; answers the new place (empty: the usual one).
        std::function<std::string(const Home&)> prepare;
        Data where;
        std::string data;               // relative to the home; "" when in memory
        // False leaves the cookies unchecked, as on a first start, where there are none to find.
        bool cookies;                   // the data this run uses holds the old cookies
        std::string said;               // a piece of the notes; "" for none
        // Such a row relies on missing permissions, which do not stop root, so it is passed over
        // when the tests run as root.
        bool ordinaryUserOnly = false;  // root reads and writes any folder
    };
    const std::string oldWeb = "share/quovan-hub/web";
    // The empty answer asks for the usual new place, which the loop fills in.
    const auto old = [&](const Home& home) {
        writeOldData(home / oldWeb);
        return std::string();
    };
    const Case cases[] = {
        {"a first start", [](const Home&) { return std::string(); }, Data::atNewPlace,
         "share/quovan-hub-web", false, ""},
        {"the old data renamed", old, Data::atNewPlace, "share/quovan-hub-web", true, ""},
        {"the new place unusable: the old data is used where it is",
         [&](const Home& home) {
             old(home);
             test::writeFile(home / "share-file", "");
             return home / "share-file/quovan-hub-web";
         },
         Data::atOldPlace, oldWeb, true, "the next start tries the move again"},
        {"the old data unusable too: in memory",
         [&](const Home& home) {
             old(home);
             test::writeFile(home / "share-file", "");
             // Without write permission the old folder cannot serve as a place to keep data
             // either, so with both places unusable only memory is left.
             fs::permissions(home / oldWeb, fs::perms::owner_read | fs::perms::owner_exec);
             return home / "share-file/quovan-hub-web";
         },
         Data::inMemory, "", false, "only while the app runs", true},
        {"a relative link in the old place keeps leading to the data",
         [&](const Home& home) {
             writeOldData(home / "big/webdata");
             fs::create_directories(home / "share/quovan-hub");
             // Read from share/quovan-hub, this text leads to big/webdata in the home. Moved
             // unchanged to share, one level higher, it would climb out of the home and lead
             // nowhere, so a plain rename of the link is not enough.
             fs::create_symlink("../../big/webdata", home / oldWeb);
             return std::string();
         },
         Data::atNewPlace, "share/quovan-hub-web", true, ""},
        {"a relative link an earlier start moved as it was is mended",
         [&](const Home& home) {
             writeOldData(home / "big/webdata");
             fs::create_directories(home / "share/quovan-hub");
             // The state such a plain rename leaves: the text fits the old place but not this one.
             // It has to be mended so that the data is found again.
             fs::create_symlink("../../big/webdata", home / "share/quovan-hub-web");
             return std::string();
         },
         Data::atNewPlace, "share/quovan-hub-web", true, ""},
        {"a link at the new place that leads nowhere: in memory",
         [&](const Home& home) {
             fs::create_directories(home / "share");
             // This target exists neither from here nor from the old place, so there is nothing to
             // mend it to, and the data stays in memory.
             fs::create_symlink("gone/webdata", home / "share/quovan-hub-web");
             return std::string();
         },
         Data::inMemory, "", false, "leads nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ordinaryUserOnly && ::geteuid() == 0) continue;
        Home home;
        std::string newPlace = c.prepare(home);
        if (newPlace.empty()) newPlace = home / "share/quovan-hub-web";
        const auto place = placeWebData(foldersIn(home, newPlace));
        std::string notes;
        // Joined into one text, so a row can look for its piece in any note and a failure prints
        // them all.
        for (const auto& note : place.notes) notes += note + "\n";
        EXPECT_EQ(place.where, c.where) << notes;
        EXPECT_EQ(place.data, c.data.empty() ? "" : home / c.data) << notes;
        if (c.said.empty()) {
            EXPECT_EQ(notes, "");
        } else {
            EXPECT_NE(notes.find(c.said), std::string::npos) << notes;
        }
        // An empty path means the data is held in memory, so there is no folder to look at.
        if (!place.data.empty()) {
            // Never a path that leads nowhere, and the same cookies as before.
            EXPECT_TRUE(fs::is_directory(place.data));
            if (c.cookies) expectMovedData(place.data);
            EXPECT_TRUE(fs::is_directory(place.cache));
        }
        if (c.where == Data::atOldPlace) {
            // Anything left at the new place would make the next start answer newExists and give
            // up the move for good.
            EXPECT_FALSE(fs::exists(fs::symlink_status(newPlace))) << "left for the next start";
        }
        fs::permissions(home.path, fs::perms::owner_all, fs::perm_options::add);
        // Gives back the write permission one row took away, since the files inside cannot be
        // removed without it.
        if (fs::exists(home / oldWeb)) fs::permissions(home / oldWeb, fs::perms::owner_all);
    }
}

// Two calls with the same folders stand for two starts of the app. The first meets a copy that
// breaks off, the second runs once the obstacle is gone.
TEST(PlaceWebData, ACopyThatFailsPartWayIsNeverUsedAndIsTriedAgain) {
    Home home;
    const fs::path oldData = home / "share/quovan-hub/web";
    writeOldData(oldData);
    FailingCopy failing(home, oldData);
    if (!failing.ready()) GTEST_SKIP() << "no second file system here";
    const std::string newPlace = (failing.newParent / "quovan-hub-web").string();
    WebDataFolders folders = foldersIn(home, newPlace);

    // The failed copy must cost nothing: the old folder is used for this run and is still whole,
    // and neither the new place nor its ".partial" neighbour remains to get in the way of the next
    // attempt.
    const auto first = placeWebData(folders);
    EXPECT_EQ(first.move, WebDataMove::failed);
    EXPECT_EQ(first.where, Data::atOldPlace);
    EXPECT_EQ(first.data, oldData.string());
    expectMovedData(oldData);
    EXPECT_FALSE(fs::exists(fs::symlink_status(newPlace))) << "no half-copied data";
    EXPECT_FALSE(fs::exists(fs::symlink_status(newPlace + ".partial")));

    // Whatever stood in the way is gone at the next start: the move happens then.
    failing.mend(oldData);
    const auto second = placeWebData(folders);
    // Copied rather than renamed, because the new parent is on another file system. The old folder
    // is gone only now that the copy is complete.
    EXPECT_EQ(second.move, WebDataMove::copied);
    EXPECT_EQ(second.where, Data::atNewPlace);
    EXPECT_EQ(second.data, newPlace);
    expectMovedData(newPlace);
    EXPECT_FALSE(fs::exists(oldData));
}

}  // namespace
}  // namespace quovan
