/*
 * Rewrites a list of pinned launchers so that former ids of the app give way to the current one,
 * kept once.
 */
#include "shell/launcher_id.h"

#include <algorithm>

namespace quovan {

std::optional<std::vector<std::string>> renamedPins(const std::vector<std::string>& pins) {
    const auto former = [](const std::string& id) {
        return std::find(kFormerDesktopIds.begin(), kFormerDesktopIds.end(), id) !=
               kFormerDesktopIds.end();
    };
    if (std::none_of(pins.begin(), pins.end(), former)) return std::nullopt;
    std::vector<std::string> renamed;
    bool placed = false;
    for (const auto& id : pins) {
        // The current id takes part too: pins of x, current, former, y become x, current, y.
        if (!former(id) && id != kDesktopId) {
            renamed.push_back(id);
        } else if (!placed) {
            renamed.emplace_back(kDesktopId);
            placed = true;
        }
    }
    return renamed;
}

}  // namespace quovan
