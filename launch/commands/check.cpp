// check: whether the app may read the recordings (Full Disk Access).

#include "launch/access.h"
#include "launch/commands/command.h"

namespace quovan::commands {

int check(Arguments, Io io) {
    putLine(io.out, hasFullDiskAccess() ? "full-disk-access: yes" : kNoDiskAccess);
    return 0;
}

}  // namespace quovan::commands
