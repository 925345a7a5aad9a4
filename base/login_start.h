#pragma once
// The argument a login entry starts the app with. It is no command word, so the dispatcher hands
// it to the desktop face like any other first argument; the desktop face then starts out of sight.

#include <string>
#include <string_view>
#include <vector>

namespace quovan {

inline constexpr std::string_view AT_LOGIN_ARGUMENT = "--at-login";

// Whether the arguments (as commandArguments gives them) start the desktop face at login: only
// the first argument counts, as for the command words.
inline bool startedAtLogin(const std::vector<std::string>& args) {
    return !args.empty() && args.front() == AT_LOGIN_ARGUMENT;
}

}  // namespace quovan
