#include "memos/titles.h"

#include <vector>

#include "base/home.h"
#include "base/paths.h"
#include "memos/child.h"
#include "memos/unicode.h"

namespace quovan {

namespace {

// The pieces of one line: tabs at the start are skipped, the first piece runs to the next tab,
// the second is everything after that tab. Empty pieces do not count.
struct Row {
    std::string_view first;
    std::string_view second;
    bool complete = false;
};

Row splitRow(std::string_view line) {
    Row row;
    const std::size_t start = line.find_first_not_of('\t');
    if (start == std::string_view::npos) return row;
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos || tab + 1 == line.size()) return row;
    row.first = line.substr(start, tab - start);
    row.second = line.substr(tab + 1);
    row.complete = true;
    return row;
}

// A line feed ends a line unless a carriage return stands right before it: CR LF is one
// character, and it is not a line feed.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t lf = text.find('\n', from);
        if (lf == std::string_view::npos) break;
        if (lf > 0 && text[lf - 1] == '\r') {
            from = lf + 1;
            continue;
        }
        if (lf > start) visit(text.substr(start, lf - start));
        start = from = lf + 1;
    }
    if (start < text.size()) visit(text.substr(start));
}

}  // namespace

const std::string& recordings() {
    static const std::string path =
        home() + "/Library/Group Containers/group.com.apple.VoiceMemos.shared/Recordings";
    return path;
}

const std::string* titleFor(const TitleMap& titles, std::string_view fileName) {
    const auto found = titles.find(nfc(decodeUtf8(fileName)));
    return found == titles.end() ? nullptr : &found->second;
}

TitleMap parseTitles(std::string_view output) {
    const std::string text = decodeUtf8(output);
    TitleMap titles;
    forEachLine(text, [&](std::string_view line) {
        const Row row = splitRow(line);
        if (!row.complete) return;
        titles.insert_or_assign(nfc(lastPathComponent(row.first)), std::string(row.second));
    });
    return titles;
}

TitleMap memoTitles(const std::string& sqlite3, const std::string& database,
                    const std::function<void()>& meanwhile) {
    const auto output = captureOutput(sqlite3,
                                      {"-readonly", "-separator", "\t", database,
                                       "SELECT ZPATH, ZCUSTOMLABEL FROM ZCLOUDRECORDING;"},
                                      meanwhile);
    if (!output) return {};
    return parseTitles(*output);
}

TitleMap memoTitles() {
    return memoTitles("/usr/bin/sqlite3", recordings() + "/CloudRecordings.db");
}

}  // namespace quovan
