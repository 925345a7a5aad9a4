#pragma once

#include <string>
#include <vector>

#include "base/io.h"

namespace quovan {

// Whether a command line is one of the hub's own scripts: an allowed interpreter (given by
// absolute path) and a script that exists inside one of the two script folders under `home`,
// optionally wrapped in "caffeinate -i", to any depth.
bool runnable(const std::vector<std::string>& commandLine);

// Runs an allowed command line as a child that shares this process's streams, environment and
// working directory, passes SIGTERM, SIGINT and SIGHUP on to it, and answers the status to exit
// with: the child's own, or 128 plus the signal that ended it. 64 when refused, 70 when the child
// cannot be started. Blocks those signals in the calling process for good: call it only to end
// the process with its answer.
int runJob(const std::vector<std::string>& commandLine, Io io);

}  // namespace quovan
