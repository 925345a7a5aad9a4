#pragma once

// Marks on the way from the program's start to the hub's first page, for the desktop benchmark:
// with QUOVAN_START_TIMELINE naming a file, each mark appends a line "<microseconds> <what>",
// the time on the monotonic clock, which the benchmark reads against the moment it started the
// program. Without the variable a mark costs one look at the environment, the first time.

namespace quovan::timeline {

inline constexpr const char* kVariable = "QUOVAN_START_TIMELINE";

// `what`: a few words without a line break. Called on the main thread only.
void mark(const char* what) noexcept;

}  // namespace quovan::timeline
