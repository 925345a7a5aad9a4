#pragma once

#include <string>
#include <vector>

#include "launch/io.h"

namespace quovan {

// Whether a command line is one of the hub's own scripts, run through an allowed interpreter.
bool runnable(const std::vector<std::string>& commandLine);

// Runs an allowed command line as a child that shares this process's streams and answers the
// status to exit with.
int runJob(const std::vector<std::string>& commandLine, Io io);

}  // namespace quovan
