// --version: the program's name and version, as help2man and people ask for it.

#include "build_config.h"
#include "launch/commands/command.h"

namespace quovan::commands {

int version(Arguments, Io io) {
    putLine(io.out, std::string("quovan-hub ") + build::version);
    return 0;
}

}  // namespace quovan::commands
