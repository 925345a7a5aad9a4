/*
 * Download hooks that give no destination and ignore the end.
 */
#include "shell/app.h"

namespace quovan {

std::optional<std::string> App::decideDownloadDestination(const std::string&) {
    return std::nullopt;
}
void App::downloadDidEnd(const std::string&, bool) {}

}  // namespace quovan
