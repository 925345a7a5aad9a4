// --rights: the JSON report of the privacy permissions the app holds.

#include "launch/rights.h"

#include "launch/commands/command.h"

namespace quovan::commands {

int rights(Arguments, Io io) {
    putLine(io.out, quovan::rights());
    return 0;
}

}  // namespace quovan::commands
