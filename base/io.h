#pragma once
// The streams a command writes to, so that tests can hand in their own.

#include <cstdio>
#include <string_view>

namespace quovan {

struct Io {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// Writes `text` and one newline, then flushes: scripts read each line as soon as it is made.
void putLine(std::FILE* stream, std::string_view text);

}  // namespace quovan
