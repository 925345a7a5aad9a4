#pragma once
// Runs a program without a shell and collects its standard output.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quovan {

// Starts `program` with `args` (argv[1...]), standard error to /dev/null and standard input,
// environment and working folder inherited. Runs `meanwhile` (if any) while the child works, then
// reads its standard output to the end, then waits for it. Empty when the program cannot be
// started (`meanwhile` still runs); its exit status is not looked at.
std::optional<std::string> captureOutput(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::function<void()>& meanwhile = {});

}  // namespace quovan
