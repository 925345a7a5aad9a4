#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/io.h"

namespace quovan {

// The arguments the dispatcher looks at: the program path dropped, and every argument that
// begins with "-psn" removed wherever it stands.
std::vector<std::string> commandArguments(int argc, const char* const* argv);

// Runs the command that the first argument names and answers its exit status. Answers nothing
// when there is no command word: the desktop face starts then.
std::optional<int> runIfAsked(const std::vector<std::string>& args, Io io = {});

}  // namespace quovan
