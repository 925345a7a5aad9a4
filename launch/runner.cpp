#include "launch/runner.h"

namespace quovan {

bool runnable(const std::vector<std::string>&) {
    return false;
}

int runJob(const std::vector<std::string>& commandLine, Io io) {
    if (!runnable(commandLine)) {
        putLine(io.err,
                "Quovan Hub runs only the hub's own scripts (~/.local/share/quovan-hub, "
                "~/.config/quovan-hub/reminders)");
        return 64;
    }
    return 70;
}

}  // namespace quovan
