#pragma once
// A small file of the app's own, written whole: whoever reads it (or a crash in the middle) finds
// the old file or the new one, never a part of either.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace quovan {

// Writes `text` into a temporary file beside `path`, on disk before it takes the name, with `mode`
// (a temporary file starts private), and renames it over `path`. The folder must exist. Answers
// whether `path` holds the text now; otherwise the old file is as it was and nothing is left.
bool writeFileWhole(const std::string& path, std::string_view text, mode_t mode);

}  // namespace quovan
