#pragma once

#include <optional>
#include <string>

#include "launch/io.h"

namespace quovan {

// Prints the recordings, one tab-separated line each, and answers the exit status.
int listMemos(const std::optional<std::string>& since, Io io);

}  // namespace quovan
