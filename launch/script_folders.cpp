/*
 * Builds the script folder paths and tests a path against them, with both sides resolved.
 */
#include "launch/script_folders.h"

#include "launch/paths.h"

namespace quovan {

std::array<std::string, 2> scriptFolders(const std::string& home) {
    return {home + "/.local/share/quovan-hub/", home + "/.config/quovan-hub/reminders/"};
}

bool inScriptFolder(const std::string& path, const std::string& home) {
    const auto resolved = resolvedPath(path);
    if (!resolved) return true;
    for (const auto& folder : scriptFolders(home)) {
        // The fallback drops the trailing "/" so the equality test works; the "/" added below
        // keeps "reminders2" from matching "reminders".
        const std::string real = resolvedPath(folder).value_or(folder.substr(0, folder.size() - 1));
        if (*resolved == real || resolved->starts_with(real + "/")) return true;
    }
    return false;
}

}  // namespace quovan
