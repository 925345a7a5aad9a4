/*
 * Turns the command line into one command and its exit status. commandArguments cleans the
 * arguments, then runIfAsked compares the first one with the known words and either runs that
 * command or answers nullopt, which tells main to open the window. The memo commands pass the Full
 * Disk Access test first, so a refusal for lack of access comes before any complaint about their
 * arguments.
 */
#include "launch/dispatch.h"

#include "build_config.h"
#include "launch/access.h"
#include "launch/rights.h"
#include "launch/runner.h"
#include "memos/copy.h"
#include "memos/listing.h"

namespace quovan {

namespace {

// Shared by check and by the refusal of memos and copy, so that both print the same line, and both
// to standard output.
constexpr std::string_view kNoAccess = "full-disk-access: no";

// What --help prints: every command word in one line, the exit statuses and where the manual is.
// The manual page (package/quovan-hub.1) says the same at length; keep the two together.
constexpr std::string_view kHelp = R"(Usage: quovan-hub [COMMAND [ARGUMENTS...]]
Without a command word, opens the Quovan Hub in a window of its own.

Commands:
  --rights                 print a JSON report of the privacy permissions the app holds
  check                    print "full-disk-access: yes" or "full-disk-access: no"
  memos [DAY]              list the Voice Memos recordings, one tab-separated line each
  copy FILE FOLDER         copy one recording into a folder of the workspace
  --run PROGRAM [ARGS...]  run one of the hub's own scripts and exit with its status
  --help                   print this help and exit
  --version                print the version and exit
Only the first argument selects a command; any other first argument opens the window.

Exit statuses:
  0   success
  1   a memo tool failed
  2   wrong arguments, or a refused copy
  3   no Full Disk Access (memos, copy)
  64  --run: the command line is not one of the hub's own scripts
  70  --run: the program could not be started
  68  the window found no display to open
  69  the window is not available (its module is missing)
  78  the built-in settings are unusable
  --run otherwise ends with the script's own status, or 128 plus the signal that ended it.

Manual: man 1 quovan-hub)";

// Ends with 0 whichever line it prints: the answer is in the text, whereas memos and copy end with
// 3 when access is missing.
int check(Io io) {
    putLine(io.out, hasFullDiskAccess() ? "full-disk-access: yes" : kNoAccess);
    return 0;
}

}  // namespace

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
    const std::string& word = args.front();
    // Asked for by people and by help2man rather than by the hub's scripts: both before any
    // other word, and neither needs a display.
    if (word == "--help") {
        putLine(io.out, kHelp);
        return 0;
    }
    if (word == "--version") {
        putLine(io.out, std::string("quovan-hub ") + build::version);
        return 0;
    }
    if (word == "--rights") {
        putLine(io.out, rights());
        return 0;
    }
    if (word == "--run") {
        // Everything after "--run" goes on unchanged, words that look like options included; the
        // list is empty when no program was named.
        return runJob(std::vector<std::string>(args.begin() + 1, args.end()), io);
    }
    if (word == "check") return check(io);
    if (word == "memos" || word == "copy") {
        if (!hasFullDiskAccess()) {
            putLine(io.out, kNoAccess);
            return 3;
        }
        if (word == "memos") {
            // Only the first argument after the word is passed on; further ones are ignored.
            return listMemos(args.size() > 1 ? std::optional<std::string>(args[1]) : std::nullopt,
                             io);
        }
        // The count includes the command word itself, so copy takes exactly two arguments.
        if (args.size() != 3) {
            putLine(io.out, "usage: copy <file> <folder>");
            return 2;
        }
        return copyMemo(args[1], args[2], io);
    }
    // An unknown word is no error here: "--at-login", for example, ends up here and is read again
    // by startDesktop.
    return std::nullopt;
}

}  // namespace quovan
