#pragma once
// The titles that the user gave the Voice Memos recordings, read through the sqlite3 shell.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quovan {

// The Voice Memos recordings folder (home + "/Library/Group Containers/..."); computed once.
const std::string& recordings();

// File name -> title. Keys are held in NFC so that the NFC and NFD spellings of a name are one
// key; look names up with `titleFor`.
using TitleMap = std::unordered_map<std::string, std::string>;

// The title for a file name (as listed, in any normalisation form), or null.
const std::string* titleFor(const TitleMap& titles, std::string_view fileName);

// Parses what the shell printed: one "path<TAB>title" row per line. Invalid UTF-8 becomes U+FFFD,
// CR LF neither ends a line nor splits, and a later row replaces an earlier one.
TitleMap parseTitles(std::string_view output);

// Runs `sqlite3` read-only over `database` with the fixed query; empty on any failure.
// `meanwhile` runs while the child works (see captureOutput).
TitleMap memoTitles(const std::string& sqlite3, const std::string& database,
                    const std::function<void()>& meanwhile = {});

// The shipped form: "/usr/bin/sqlite3" over the recordings folder's "CloudRecordings.db".
TitleMap memoTitles();

}  // namespace quovan
