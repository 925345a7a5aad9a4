// copy FILE FOLDER: one recording into a folder of the workspace.

#include "memos/copy.h"
#include "launch/access.h"
#include "launch/commands/command.h"

namespace quovan::commands {

int copy(Arguments args, Io io) {
    if (!hasFullDiskAccess()) {
        putLine(io.out, kNoDiskAccess);
        return kNoDiskAccessStatus;
    }
    if (args.size() != 2) {
        putLine(io.out, "usage: copy <file> <folder>");
        return 2;
    }
    return copyMemo(args[0], args[1], io);
}

}  // namespace quovan::commands
