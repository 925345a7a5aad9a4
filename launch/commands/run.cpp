// --run PROGRAM [ARGS...]: one of the hub's own scripts, whose exit status becomes ours.

#include "launch/commands/command.h"
#include "launch/runner.h"

namespace quovan::commands {

int run(Arguments args, Io io) {
    return runJob(std::vector<std::string>(args.begin(), args.end()), io);
}

}  // namespace quovan::commands
