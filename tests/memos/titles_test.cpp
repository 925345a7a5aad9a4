// Unicode helpers, the parsing of sqlite3's rows, and memoTitles against the real sqlite3.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "memos/memo_home.h"
#include "memos/titles.h"
#include "memos/unicode.h"

namespace quovan {
namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// U+FFFD in UTF-8 takes three bytes, so the number of copies in an expected text shows how many
// pieces the decoder replaced.
const std::string kFffd = "\xEF\xBF\xBD";
const std::string kNfcE = "\xC3\xA9";                                        // é
// The same letter as kNfcE to a reader, but three bytes against two, so a plain string comparison
// finds them different.
const std::string kNfdE = "e\xCC\x81";                                       // e + combining acute
// Three code points in eleven bytes (4 + 3 + 4) that make up a single grapheme cluster.
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man ZWJ woman

// What counts is how many U+FFFD come out. E2 82 is a good start of a three-byte sequence, so both
// bytes become one. In ED A0 80 the A0 may not follow ED, so the sequence breaks at once and the
// three bytes are replaced one by one; F4 90 80 80 gives four for the same reason.
TEST(Unicode, DecodeReplacesEachMaximalInvalidSubsequence) {
    struct Case {
        // The "b" after \xFF sits in a literal of its own because a hex escape takes in all hex
        // digits that follow it, and b is one.
        std::string bytes, text;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf" + kNfcE, "caf" + kNfcE},
        {kFamily, kFamily},
        {"a\xFF"
         "b",
         "a" + kFffd + "b"},     // byte that never starts a sequence
        {"a\xC3", "a" + kFffd},  // sequence cut by the end
        {"\xE2\x82"
         "x",
         kFffd + "x"},                            // two-byte prefix of three: one U+FFFD
        {"\xC0\xAF", kFffd + kFffd},              // overlong lead
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},  // surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
        {"\x80\x80", kFffd + kFffd},                          // stray continuation bytes
    };
    for (const auto& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.text) << c.bytes;
}

TEST(Unicode, NfcComposesAndKeepsAscii) {
    EXPECT_EQ(nfc(kNfdE), kNfcE);
    EXPECT_EQ(nfc(kNfcE), kNfcE);
    EXPECT_EQ(nfc("20261201 101500.m4a"), "20261201 101500.m4a");
    // The accent joins the e before it in the middle of a word, and the letters on both sides stay
    // as they are.
    EXPECT_EQ(nfc("Ange\xCC\x81lique"), "Ang" + kNfcE + "lique");
}

TEST(Unicode, GraphemeHeadCountsClustersNotCodePoints) {
    EXPECT_EQ(graphemeHead("20261201 101500.m4a", 8), "20261201");
    EXPECT_EQ(graphemeHead("short", 8), "short");
    EXPECT_EQ(graphemeHead("", 8), "");
    // Combining marks and ZWJ sequences stay with their base.
    EXPECT_EQ(graphemeHead(kNfdE + kNfdE + "x", 2), kNfdE + kNfdE);
    // The family is the first cluster and "a" the second, so "b" is cut; counting code points
    // would have stopped inside the family.
    EXPECT_EQ(graphemeHead(kFamily + "ab", 2), kFamily + "a");
    // CR LF is one cluster, so "a" and the line break make two.
    EXPECT_EQ(graphemeHead("a\r\nb", 2), "a\r\n");
}

// Trailing slashes are dropped before the last component is taken, so "/a/b/" gives "b" and not an
// empty name. A path that is nothing but the root stays "/".
TEST(Titles, LastPathComponentFollowsThePathRules) {
    struct Case {
        std::string path, last;
    } cases[] = {
        {"/a/b/c.m4a", "c.m4a"},
        {"c.m4a", "c.m4a"},
        {"/a/b/", "b"},
        {"a//", "a"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
}

// Tabs at the start of a line are skipped, then the first tab left parts the path from the title,
// and later tabs belong to the title. Lines without a tab, a name or a title give no entry. A line
// ends at LF alone, so a CR stays in the title, and the last line needs no LF.
TEST(Titles, ParsesRowsLineByLine) {
    const std::string output =
        "/Users/u/Recordings/one.m4a\tTwo words\n"  // path of components -> its last one
        "no tab at all\n"
        "untitled.m4a\t\n"  // empty or NULL title
        "\n"
        "\tleading.m4a\tskipped leading tab\n"
        "double.m4a\t\tkeeps one tab\n"
        "trailing.m4a\tspaces and\ttabs  \t\n"
        "dup.m4a\tfirst\n"
        "/elsewhere/dup.m4a\tsecond\n"
        "bare.m4a\tno slash\n"
        "crlf.m4a\tline one\r\nstill one\n"
        "\t\t\n"
        "last.m4a\tno final newline";
    EXPECT_THAT(
        parseTitles(output),
        UnorderedElementsAre(
            Pair("one.m4a", "Two words"), Pair("leading.m4a", "skipped leading tab"),
            Pair("double.m4a", "\tkeeps one tab"), Pair("trailing.m4a", "spaces and\ttabs  \t"),
            Pair("dup.m4a", "second"), Pair("bare.m4a", "no slash"),
            Pair("crlf.m4a", "line one\r\nstill one"), Pair("last.m4a", "no final newline")));
}

TEST(Titles, TitleWithLineFeedIsCutAndItsRestParsedAsLines) {
    // "after" has no tab and is dropped, while "rest.m4a" looks like a row of its own and becomes
    // an entry.
    const auto titles = parseTitles("a.m4a\tbefore\nafter\nrest.m4a\tfrom the title\n");
    EXPECT_THAT(titles,
                UnorderedElementsAre(Pair("a.m4a", "before"), Pair("rest.m4a", "from the title")));
}

// Names and titles are both decoded. C3 opens a two-byte sequence that "t" cannot continue, so C3
// alone is replaced and the "t" is kept.
TEST(Titles, InvalidBytesBecomeReplacementCharacters) {
    const auto titles = parseTitles("bad\xFF.m4a\tti\xC3tle\n");
    EXPECT_THAT(titles, UnorderedElementsAre(Pair("bad" + kFffd + ".m4a", "ti" + kFffd + "tle")));
}

// The lookup finds the entry by either spelling of the name, so a file name and a database row
// need not agree on the form.
TEST(Titles, NamesMatchUnderCanonicalEquivalence) {
    const auto titles = parseTitles("caf" + kNfdE + ".m4a\tdecomposed\n");
    // An assertion rather than an expectation, because the next lines dereference the pointer.
    ASSERT_NE(titleFor(titles, "caf" + kNfcE + ".m4a"), nullptr);
    EXPECT_EQ(*titleFor(titles, "caf" + kNfcE + ".m4a"), "decomposed");
    EXPECT_EQ(*titleFor(titles, "caf" + kNfdE + ".m4a"), "decomposed");
    EXPECT_EQ(titleFor(titles, "cafe.m4a"), nullptr);
    // The later row wins even when the two rows spell the name in different forms.
    const auto both = parseTitles("caf" + kNfdE + ".m4a\tfirst\ncaf" + kNfcE + ".m4a\tsecond\n");
    // Both spellings fall on one key; two entries would leave it open which title a lookup gives.
    EXPECT_EQ(both.size(), 1u);
    EXPECT_EQ(*titleFor(both, "caf" + kNfdE + ".m4a"), "second");
}

// GoogleTest builds a new fixture for each test, so a database made in one is not there in the
// next.
class TitlesFromSqlite : public ::testing::Test {
  protected:
    test::MemoHome home;
};

TEST_F(TitlesFromSqlite, ReadsTheRealDatabase) {
    home.createTable();
    // Eleven rows give eight titles: the empty and the NULL label drop out, and the two rows for
    // 20261207 share a last component, so the later one stands. char(9), char(10) and char(13, 10)
    // put a tab, LF and CR LF into the values, and X'41FF42' is "A", an invalid byte and "B".
    home.sql(
        "INSERT INTO ZCLOUDRECORDING (ZPATH, ZCUSTOMLABEL, ZDURATION) VALUES "
        "('/private/var/mobile/Recordings/20261201 101500.m4a', 'Team call', 12.5),"
        "('20261202 090000.m4a', 'tab' || char(9) || 'inside  ', 1),"
        "('20261203 090000.m4a', 'two' || char(10) || 'lines', 1),"
        "('20261204 090000.m4a', 'cr' || char(13, 10) || 'lf', 1),"
        "('20261205 090000.m4a', '', 1),"
        "('20261206 090000.m4a', NULL, 1),"
        "('/a/20261207 090000.m4a', 'old', 1),"
        "('/b/20261207 090000.m4a', 'new', 1),"
        "(char(9) || '20261208 090000.m4a', 'after a tab', 1),"
        "('20261209 090000.m4a', CAST(X'41FF42' AS TEXT), 1),"
        "('caf" +
        kNfdE + ".m4a', 'decomposed', 1);");
    const auto titles = memoTitles("/usr/bin/sqlite3", home.database().string());
    EXPECT_THAT(titles, UnorderedElementsAre(Pair("20261201 101500.m4a", "Team call"),
                                             Pair("20261202 090000.m4a", "tab\tinside  "),
                                             Pair("20261203 090000.m4a", "two"),
                                             Pair("20261204 090000.m4a", "cr\r\nlf"),
                                             Pair("20261207 090000.m4a", "new"),
                                             Pair("20261208 090000.m4a", "after a tab"),
                                             Pair("20261209 090000.m4a", "A" + kFffd + "B"),
                                             Pair("caf" + kNfcE + ".m4a", "decomposed")));
}

TEST_F(TitlesFromSqlite, MissingDatabaseGivesNothingAndIsNotCreated) {
    EXPECT_TRUE(memoTitles("/usr/bin/sqlite3", home.database().string()).empty());
    // sqlite3 can create a database file that it is asked to open, so an empty result alone would
    // not show that the home was left untouched.
    EXPECT_FALSE(std::filesystem::exists(home.database()));
}

TEST_F(TitlesFromSqlite, MissingTableOrProgramGivesNothing) {
    home.sql("CREATE TABLE OTHER (X);");
    EXPECT_TRUE(memoTitles("/usr/bin/sqlite3", home.database().string()).empty());
    home.createTable();
    home.sql("INSERT INTO ZCLOUDRECORDING (ZPATH, ZCUSTOMLABEL) VALUES ('a.m4a', 'A');");
    // One title read here shows that the database is good, so the empty result below comes from
    // the missing program.
    EXPECT_EQ(memoTitles("/usr/bin/sqlite3", home.database().string()).size(), 1u);
    EXPECT_TRUE(
        memoTitles((home.home() / "no-sqlite3").string(), home.database().string()).empty());
}

}  // namespace
}  // namespace quovan
