#pragma once
// The two folders whose scripts `--run` may start. Whatever else the app writes (its web data
// above all) must lie outside both, or a page could leave a script there for the runner.

#include <array>
#include <string>

namespace quovan {

// `home` followed by "/.local/share/quovan-hub/" and by "/.config/quovan-hub/reminders/", as
// written (not resolved). Both end with "/", so a prefix test matches only paths strictly inside.
std::array<std::string, 2> scriptFolders(const std::string& home);

// Whether `path` is one of the script folders or lies inside one, both taken with every link,
// "." and ".." resolved as far as they exist. A path that cannot be resolved counts as inside.
bool inScriptFolder(const std::string& path, const std::string& home);

}  // namespace quovan
