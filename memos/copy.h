#pragma once

#include <string>

#include "launch/io.h"

namespace quovan {

// Copies one recording into a folder of the workspace and answers the exit status.
int copyMemo(const std::string& file, const std::string& to, Io io);

}  // namespace quovan
