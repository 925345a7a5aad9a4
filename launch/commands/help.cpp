// --help: every command word in one screen, the exit statuses and where the manual is. The manual
// page (package/quovan-hub.1) says the same at length; keep the two together.

#include "launch/commands/command.h"

namespace quovan::commands {

namespace {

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

}  // namespace

int help(Arguments, Io io) {
    putLine(io.out, kHelp);
    return 0;
}

}  // namespace quovan::commands
