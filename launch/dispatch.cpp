#include "launch/dispatch.h"

#include "launch/access.h"
#include "launch/rights.h"
#include "launch/runner.h"
#include "memos/copy.h"
#include "memos/listing.h"

namespace quovan {

namespace {

constexpr std::string_view kNoAccess = "full-disk-access: no";

int check(Io io) {
    putLine(io.out, hasFullDiskAccess() ? "full-disk-access: yes" : kNoAccess);
    return 0;
}

}  // namespace

std::vector<std::string> commandArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!arg.starts_with("-psn")) args.emplace_back(arg);
    }
    return args;
}

std::optional<int> runIfAsked(const std::vector<std::string>& args, Io io) {
    if (args.empty()) return std::nullopt;
    const std::string& word = args.front();
    if (word == "--rights") {
        putLine(io.out, rights());
        return 0;
    }
    if (word == "--run") {
        return runJob(std::vector<std::string>(args.begin() + 1, args.end()), io);
    }
    if (word == "check") return check(io);
    if (word == "memos" || word == "copy") {
        if (!hasFullDiskAccess()) {
            putLine(io.out, kNoAccess);
            return 3;
        }
        if (word == "memos") {
            return listMemos(args.size() > 1 ? std::optional<std::string>(args[1]) : std::nullopt,
                             io);
        }
        if (args.size() != 3) {
            putLine(io.out, "usage: copy <file> <folder>");
            return 2;
        }
        return copyMemo(args[1], args[2], io);
    }
    return std::nullopt;
}

}  // namespace quovan
