#include "launch/dispatch.h"

#include "launch/commands/command.h"

namespace quovan {

namespace commands {

std::span<const Command> all() {
    static constexpr Command kCommands[] = {
        {"--rights", rights}, {"check", check}, {"memos", memos},       {"copy", copy},
        {"--run", run},       {"--help", help}, {"--version", version},
    };
    return kCommands;
}

}  // namespace commands

std::vector<std::string> commandArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // macOS may hand an app it launches a process serial number such as "-psn_0_12345".
        // Dropping it lets the argument after it count as the command word.
        if (!arg.starts_with("-psn")) args.emplace_back(arg);
    }
    return args;
}

std::optional<int> runIfAsked(const std::vector<std::string>& args, Io io) {
    if (args.empty()) return std::nullopt;
    for (const commands::Command& command : commands::all()) {
        if (args.front() == command.word) {
            return command.run(commands::Arguments(args).subspan(1), io);
        }
    }
    return std::nullopt;
}

}  // namespace quovan
