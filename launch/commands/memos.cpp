// memos [DAY]: the Voice Memos recordings, one tab-separated line each.

#include "launch/access.h"
#include "launch/commands/command.h"
#include "memos/listing.h"

namespace quovan::commands {

int memos(Arguments args, Io io) {
    if (!hasFullDiskAccess()) {
        putLine(io.out, kNoDiskAccess);
        return kNoDiskAccessStatus;
    }
    return listMemos(args.empty() ? std::nullopt : std::optional<std::string>(args.front()), io);
}

}  // namespace quovan::commands
