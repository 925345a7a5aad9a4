// The listing's pieces (extensions, order, cut-off, dates, lines) and the real "memos" command.

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "memos/listing.h"
#include "memos/memo_home.h"

namespace quovan {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The same letter in two spellings: one code point, U+00E9, and a plain e followed by the
// combining accent U+0301. They differ as bytes but are equal after NFC.
const std::string kNfcE = "\xC3\xA9";
const std::string kNfdE = "e\xCC\x81";

// listingOrder returns positions in the input, not names. Turning them back into names keeps each
// original spelling, so two equal names in different forms can still be told apart in the results.
std::vector<std::string> ordered(const std::vector<std::string>& names,
                                 const std::optional<std::string>& since = std::nullopt) {
    std::vector<std::string> result;
    for (std::size_t i : listingOrder(names, since)) result.push_back(names[i]);
    return result;
}

// Sets TZ for one scope and puts the old value back.
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone) {
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // The variable belongs to the whole process, so without this later tests would run in the last
    // zone used.
    ~ZoneScope() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    // Empty means TZ was not set at all, which differs from TZ set to an empty string.
    std::optional<std::string> old_;
};

// The check sees a name and not a file, so "dir.m4a" passes. ".m4a" fails because a leading dot
// with nothing before it starts a hidden name, not an extension.
TEST(Listing, RecordingExtensionsAreExact) {
    const std::map<std::string, bool> cases = {
        {"a.m4a", true},   {"a.qta", true},      {".x.m4a", true},  {"dir.m4a", true},
        {"a.M4A", false},  {"a.wav", false},     {"m4a", false},    {".m4a", false},
        {"a.m4a.", false}, {"a.m4a.bak", false}, {"a.xm4a", false}, {"CloudRecordings.db", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(hasRecordingExtension(name), expected) << name;
}

TEST(Listing, OrdersByCodePointsAfterNfcAndStably) {
    // In code point order "." comes before digits, digits before capitals and capitals before
    // small letters. "a.qta" therefore precedes "ab.m4a": the dot is compared with the b.
    EXPECT_THAT(ordered({"b.m4a", "20261201 2.m4a", "a.m4a", "20261201 1.m4a", ".x.m4a", "B.m4a",
                         "ab.m4a", "a.qta"}),
                ElementsAre(".x.m4a", "20261201 1.m4a", "20261201 2.m4a", "B.m4a", "a.m4a", "a.qta",
                            "ab.m4a", "b.m4a"));
    // NFD é (e + U+0301) sorts as é (U+00E9), after "f"; equal names keep the folder's order.
    const std::string nfd = "caf" + kNfdE + ".m4a", nfcName = "caf" + kNfcE + ".m4a";
    // Without NFC the decomposed name would compare as "cafe" plus an accent and land before
    // "cafz.m4a".
    EXPECT_THAT(ordered({nfd, "cafz.m4a", nfcName, "cafe.m4a"}),
                ElementsAre("cafe.m4a", "cafz.m4a", nfd, nfcName));
    // Reversing the two equal names reverses the result, so the order comes from the input and not
    // from a tie-break on bytes.
    EXPECT_THAT(ordered({nfcName, nfd}), ElementsAre(nfcName, nfd));
}

// A name stays when its first eight characters are not below the cut-off. Hyphens in the cut-off
// do not count, so "2026-12-01" and "20261201" keep the same names. "Zoom notes.m4a" passes each
// cut-off here because letters sort after digits, and ".x.m4a" fails each one that starts with a
// digit.
TEST(Listing, SinceCutsByTheFirstEightCharacters) {
    const std::vector<std::string> names = {"20251231 235959.m4a",
                                            "20261130 120000.m4a",
                                            "20261201 000000.m4a",
                                            "20261202 080000.qta",
                                            "Zoom notes.m4a",
                                            "2027.m4a",
                                            ".x.m4a"};
    // A missing cut-off and an empty one both keep the full list.
    struct Case {
        std::optional<std::string> since;
        std::vector<std::string> kept;
    } cases[] = {
        {std::nullopt,
         {".x.m4a", "20251231 235959.m4a", "20261130 120000.m4a", "20261201 000000.m4a",
          "20261202 080000.qta", "2027.m4a", "Zoom notes.m4a"}},
        {"",
         {".x.m4a", "20251231 235959.m4a", "20261130 120000.m4a", "20261201 000000.m4a",
          "20261202 080000.qta", "2027.m4a", "Zoom notes.m4a"}},
        {"2026-12-01",
         {"20261201 000000.m4a", "20261202 080000.qta", "2027.m4a", "Zoom notes.m4a"}},
        {"20261201", {"20261201 000000.m4a", "20261202 080000.qta", "2027.m4a", "Zoom notes.m4a"}},
        // Longer than the head: the same day's heads are proper prefixes and sort first.
        {"2026-12-01 09:00", {"20261202 080000.qta", "2027.m4a", "Zoom notes.m4a"}},
        {"2026",
         {"20261130 120000.m4a", "20261201 000000.m4a", "20261202 080000.qta", "2027.m4a",
          "Zoom notes.m4a"}},
        // The head of "2027.m4a" is "2027.m4a": its "." sorts before the digit of the cut-off.
        {"20270101", {"Zoom notes.m4a"}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(ordered(names, c.since), ElementsAreArray(c.kept)) << c.since.value_or("none");
    }
}

TEST(Listing, ShortNamesAreComparedWhole) {
    // These names have fewer than eight characters, so the head is the whole name. "abc.m4a"
    // equals the cut-off and stays; "ab.m4a" falls below it at the third character, where "."
    // meets "c".
    EXPECT_THAT(ordered({"b.m4a", "abc.m4a", "ab.m4a"}, "abc.m4a"),
                ElementsAre("abc.m4a", "b.m4a"));
    // The cut-off has one character more than the name, and a proper prefix sorts first.
    EXPECT_THAT(ordered({"abc.m4a"}, "abc.m4ax"), ElementsAre());
}

TEST(Listing, SinceHeadIsEightGraphemeClusters) {
    // Eight clusters, nine code points: the head is the whole "2026120" + NFD é.
    const std::string name = "2026120" + kNfdE + "x.m4a";
    // A head of eight code points would end at the bare e, which is below é, and the name would be
    // lost.
    EXPECT_THAT(ordered({name}, "2026120" + kNfcE), ElementsAre(name));
    // The x follows the eighth cluster, so it is not part of the head; the longer cut-off is above
    // it.
    EXPECT_THAT(ordered({name}, "2026120" + kNfcE + "x"), ElementsAre());
}

// In these POSIX zone strings the sign is reversed: "IST-5:30" lies east of UTC, so 10:15 becomes
// 15:45+05:30, and "ABC11" lies west, so 10:15 minus 11 hours is 23:15 on the day before. An
// offset of zero is written as Z.
TEST(Listing, DatesFollowTheTimeZone) {
    const std::time_t when = 1796120100;  // 2026-12-01T10:15:00Z
    struct Case {
        const char* zone;
        const char* date;
    } cases[] = {
        {"UTC0", "2026-12-01T10:15:00Z"},       {"IST-5:30", "2026-12-01T15:45:00+05:30"},
        {"EST5", "2026-12-01T05:15:00-05:00"},  {"NST3:30", "2026-12-01T06:45:00-03:30"},
        {"ABC11", "2026-11-30T23:15:00-11:00"},
    };
    for (const auto& c : cases) {
        ZoneScope zone(c.zone);
        EXPECT_EQ(localDate(when), c.date) << c.zone;
    }
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 26 and 0 mean January 1926.
    tm.tm_year = 26;  // year 1926: four digits
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    EXPECT_EQ(formatDate(tm), "1926-01-02T00:00:00Z");
}

// The title is the last field, so a tab inside it goes out unchanged without shifting another
// column. Missing values keep their tabs, which leaves the other fields in place.
TEST(Listing, LinesShowMissingValuesAsZeroAndEmptyFields) {
    const std::string title = "Team\tcall";
    EXPECT_EQ(
        formatLine({.name = "a.m4a", .size = 42, .date = "2026-12-01T10:15:00Z", .title = &title}),
        "a.m4a\t42\t2026-12-01T10:15:00Z\tTeam\tcall");
    EXPECT_EQ(formatLine({.name = "a.m4a", .size = std::nullopt, .date = std::nullopt}),
              "a.m4a\t0\t\t");
}

class MemosCommand : public ::testing::Test {
  protected:
    // The flags value 0 makes utimensat follow links, so this needs a name whose target exists. A
    // failed ASSERT leaves this helper but not the test that called it.
    void setTime(const std::string& name, std::time_t when) {
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (home.recordings() / name).c_str(), times, 0), 0);
    }
    test::MemoHome home;
};

TEST_F(MemosCommand, ListsRecordingsSortedWithSizesDatesAndTitles) {
    home.createTable();
    // The titles must find their files by the last path component and across Unicode forms: the
    // second row spells its name decomposed, while the file made below uses the composed form.
    home.sql(
        "INSERT INTO ZCLOUDRECORDING (ZPATH, ZCUSTOMLABEL) VALUES "
        "('/r/20261201 101500.m4a', 'Team call'), ('caf" +
        kNfdE +
        ".m4a', 'Caf' || char(9) || 'x'),"
        "('20261202 090000.qta', NULL);");
    // Made in shuffled order; the folder's own order must not leak into the output.
    for (const std::string& name : std::vector<std::string>{
             "b.m4a", "20261202 090000.qta", "caf" + kNfcE + ".m4a", "20261201 101500.m4a",
             ".x.m4a", "loud.M4A", "notes.txt", "x.m4a.bak"}) {
        // The name doubles as the content, so the size in the listing is the name's length in
        // bytes. The composed é takes two, so that name gives 3 + 2 + 4 = 9.
        home.recording(name, name);
        setTime(name, 1796120100);
    }
    // A folder with a recording extension is listed too, with size 0 in place of a size that
    // depends on the file system.
    std::filesystem::create_directory(home.recordings() / "folder.m4a");
    setTime("folder.m4a", 1796120100);

    const auto all = home.exe({"memos"}, {.env = {{"TZ", "UTC0"}}});
    // The upper-case, .txt and .bak names are absent, and the names without a title end in a tab.
    EXPECT_EQ(all.out,
              ".x.m4a\t6\t2026-12-01T10:15:00Z\t\n"
              "20261201 101500.m4a\t19\t2026-12-01T10:15:00Z\tTeam call\n"
              "20261202 090000.qta\t19\t2026-12-01T10:15:00Z\t\n"
              "b.m4a\t5\t2026-12-01T10:15:00Z\t\n"
              "caf" +
                  kNfcE +
                  ".m4a\t9\t2026-12-01T10:15:00Z\tCaf\tx\n"
                  "folder.m4a\t0\t2026-12-01T10:15:00Z\t\n");
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(all.status, 0);

    // The cut-off goes by the name and not by the date column: each file carries the same time on
    // 1 December, yet four lines remain.
    const auto since = home.exe({"memos", "2026-12-02"}, {.env = {{"TZ", "IST-5:30"}}});
    EXPECT_EQ(since.out,
              "20261202 090000.qta\t19\t2026-12-01T15:45:00+05:30\t\n"
              "b.m4a\t5\t2026-12-01T15:45:00+05:30\t\n"
              "caf" +
                  kNfcE +
                  ".m4a\t9\t2026-12-01T15:45:00+05:30\tCaf\tx\n"
                  "folder.m4a\t0\t2026-12-01T15:45:00+05:30\t\n");
    EXPECT_EQ(since.status, 0);
}

TEST_F(MemosCommand, WithoutDatabaseTitlesAreEmptyAndNothingGoesToStandardError) {
    home.recording("a.m4a", "abc");
    const auto outcome = home.exe({"memos"}, {.env = {{"TZ", "EST5"}}});
    // The file was written just now, so its time can only be matched by a pattern. The offset is
    // fixed, because EST5 names no daylight saving time.
    EXPECT_THAT(outcome.out, ::testing::MatchesRegex("a\\.m4a\t3\t[0-9-]+T[0-9:]+-05:00\t\n"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    // sqlite3 can create a database that it is asked to open, so reading titles must not leave a
    // new file among the recordings.
    EXPECT_FALSE(std::filesystem::exists(home.database()));
}

TEST_F(MemosCommand, EmptyFolderPrintsNothing) {
    // A file that is not a recording makes sure the folder was read and filtered, not merely found
    // empty.
    home.recording("notes.txt");
    const auto outcome = home.exe({"memos"});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

TEST_F(MemosCommand, MissingFolderIsTheOneErrorLine) {
    std::filesystem::remove_all(home.recordings());
    const auto outcome = home.exe({"memos", "2026-12-01"});
    // The message goes to standard output; standard error stays empty even on failure.
    EXPECT_EQ(outcome.out, "error: the Voice Memos folder cannot be read\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 1);
}

TEST_F(MemosCommand, DanglingLinkIsListedAsTheLinkItself) {
    std::filesystem::create_symlink(home.home() / "gone", home.recordings() / "link.m4a");
    const auto outcome = home.exe({"memos"});
    // The target is missing, so reading the entry through the link would fail. Size and date are
    // left out of the comparison because they depend on the temporary path and the current time.
    EXPECT_THAT(outcome.out, ::testing::StartsWith("link.m4a\t"));
    EXPECT_EQ(outcome.status, 0);
}

TEST(ListingCore, MissingSqliteLeavesTitlesEmpty) {
    test::MemoHome home;
    home.createTable();
    home.sql("INSERT INTO ZCLOUDRECORDING (ZPATH, ZCUSTOMLABEL) VALUES ('a.m4a', 'A');");
    home.recording("a.m4a", "abc");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // The second argument names a program that does not exist. The database does hold a title for
    // the file, so an empty title column can only come from the program being missing.
    ASSERT_EQ(listMemosIn(home.recordings().string(), (home.home() / "none").string(), std::nullopt,
                          {.out = out, .err = err}),
              0);
    auto contents = [](std::FILE* f) {
        // After writing, the stream's position equals the number of bytes written, so ftell must
        // come before rewind. The stream is closed at the end, which deletes the temporary file,
        // so each one can be read just once.
        std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
        std::rewind(f);
        text.resize(std::fread(text.data(), 1, text.size(), f));
        std::fclose(f);
        return text;
    };
    EXPECT_THAT(contents(out), ::testing::MatchesRegex("a\\.m4a\t3\t[^\t]+\t\n"));
    EXPECT_EQ(contents(err), "");
}

}  // namespace
}  // namespace quovan
