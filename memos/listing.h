#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"

namespace quovan {

// Prints the recordings, one tab-separated line each, and answers the exit status.
int listMemos(const std::optional<std::string>& since, Io io);

// The same over any folder and sqlite3 program, for tests.
int listMemosIn(const std::string& folder, const std::string& sqlite3,
                const std::optional<std::string>& since, Io io);

// True when the name's extension (after its last ".", not a leading one) is "m4a" or "qta".
bool hasRecordingExtension(std::string_view name);

// Indices of `names` in listing order: by NFC code points, stable, without those whose first
// eight grapheme clusters sort before `since` with its dashes removed.
std::vector<std::size_t> listingOrder(const std::vector<std::string>& names,
                                      const std::optional<std::string>& since);

// RFC 3339 in the zone that `local` was made for: "Z" at a zero offset, no fractions.
std::string formatDate(const std::tm& local);

// `when` in the process's time zone (TZ honoured).
std::string localDate(std::time_t when);

struct MemoLine {
    std::string name;
    std::optional<unsigned long long> size{};  // none for a folder or an unreadable entry
    std::optional<std::string> date{};
    const std::string* title = nullptr;
};

// name TAB size-or-"0" TAB date-or-empty TAB title-or-empty
std::string formatLine(const MemoLine& line);

}  // namespace quovan
