#pragma once
// What the user chose in the menu and the app keeps between runs, in one small file of its own
// (base/app_folders.h: preferencesFile): the zoom levels of the window and of the narrow panel,
// and the spelling languages. A file that cannot be read, or a value that makes no sense, counts
// as never chosen.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/zoom.h"

namespace quovan {

struct Preferences {
    zoom::Levels zoom;
    // The dictionaries chosen, in order; absent: never chosen (the locale's languages apply),
    // empty: none (no spelling is checked).
    std::optional<std::vector<std::string>> spellingLanguages;
    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// A file larger than this is no file of ours: it is not read.
inline constexpr std::size_t kPreferencesFileLimit = 64 * 1024;

// The file's text: key-file groups "[Zoom]" (window=, panel=) and "[Spelling]" (languages=, the
// names separated by ";"). What is unknown is skipped; a value that is no level, or a list with a
// name that is no dictionary's, counts as absent.
Preferences parsePreferences(std::string_view text);
std::string preferencesText(const Preferences& preferences);

// The file as it is on disk; nothing kept (the defaults) when it is missing, unreadable or too
// large.
Preferences loadPreferences(const std::string& path);
// Writes the whole file at once: a temporary file beside it, flushed to disk and renamed over it,
// so that a reader (or a crash) finds the old file or the new one, never a part. Makes its folder
// (0700) when missing. Answers whether it was written.
bool storePreferences(const std::string& path, const Preferences& preferences);

}  // namespace quovan
