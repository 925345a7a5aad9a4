#pragma once
// The command words of the command-line face, one file each. Each takes the words after its own
// and answers the process's exit status.

#include <span>
#include <string>
#include <string_view>

#include "base/io.h"

namespace quovan::commands {

using Arguments = std::span<const std::string>;

int help(Arguments args, Io io);
int version(Arguments args, Io io);
int rights(Arguments args, Io io);
int check(Arguments args, Io io);
int memos(Arguments args, Io io);
int copy(Arguments args, Io io);
int run(Arguments args, Io io);

// The line of "check", and what "memos" and "copy" print before they end with 3 when the app
// cannot read the recordings' folder.
inline constexpr std::string_view kNoDiskAccess = "full-disk-access: no";
inline constexpr int kNoDiskAccessStatus = 3;

struct Command {
    std::string_view word;
    int (*run)(Arguments, Io);
};

// Every command word. Only the first argument selects one.
std::span<const Command> all();

}  // namespace quovan::commands
