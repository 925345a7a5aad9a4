#pragma once

#include <string>

namespace quovan {

// The current user's home folder, without a trailing "/". Computed once, on first use:
// $HOME when it is set and absolute, otherwise the password database.
const std::string& home();

// The rule itself, for tests: `homeEnv` is the value of $HOME (or null).
std::string homeFrom(const char* homeEnv);

}  // namespace quovan
