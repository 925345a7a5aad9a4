/*
 * Chooses where the app keeps its own files: candidate paths are built in order of preference, and
 * the first that resolves to a place outside both script folders wins. Web data, cache and
 * preferences share that one test, with the XDG-based path offered before the default under
 * `home`. An empty string comes back when neither passes. Links are read from disk at the moment
 * of the call, and no folder is created here.
 */
#include "base/app_folders.h"

#include <initializer_list>

#include "base/paths.h"

namespace quovan {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG base folder: the variable's value when it is absolute, else the default.
std::string baseFolder(const char* value, const std::string& fallback) {
    if (value != nullptr && value[0] == '/') return withoutTrailingSlashes(value);
    return fallback;
}

}  // namespace

std::array<std::string, 2> scriptFolders(const std::string& home) {
    return {home + "/.local/share/quovan-hub/", home + "/.config/quovan-hub/reminders/"};
}

bool inScriptFolder(const std::string& path, const std::string& home) {
    const auto resolved = resolvedPath(path);
    if (!resolved) return true;
    for (const auto& folder : scriptFolders(home)) {
        // A resolved path has no trailing "/", so the fallback drops the folder's own. Adding "/"
        // again for the prefix test keeps the sibling "quovan-hub-web" from matching "quovan-hub".
        const std::string real = resolvedPath(folder).value_or(folder.substr(0, folder.size() - 1));
        if (*resolved == real || resolved->starts_with(real + "/")) return true;
    }
    return false;
}

namespace {

std::string firstOutsideScripts(std::initializer_list<std::string> candidates,
                                const std::string& home) {
    for (const auto& candidate : candidates) {
        if (!inScriptFolder(candidate, home)) return candidate;
    }
    return {};
}

}  // namespace

WebDataFolders webDataFolders(const std::string& home, const char* xdgDataHome,
                              const char* xdgCacheHome) {
    const std::string dataHome = home + "/.local/share";
    const std::string cacheHome = home + "/.cache";
    WebDataFolders folders;
    folders.data = firstOutsideScripts(
        {baseFolder(xdgDataHome, dataHome) + "/quovan-hub-web", dataHome + "/quovan-hub-web"},
        home);
    folders.cache = firstOutsideScripts(
        {baseFolder(xdgCacheHome, cacheHome) + "/quovan-hub", cacheHome + "/quovan-hub"}, home);
    // Without a cache folder this stays empty too; appending regardless would give "/libraries" at
    // the root.
    if (!folders.cache.empty()) folders.libraryCache = folders.cache + "/libraries";
    // GLib takes any value that is not empty.
    const bool set = xdgDataHome != nullptr && xdgDataHome[0] != '\0';
    // Not tested against the script folders: the default, ~/.local/share/quovan-hub/web, lies
    // inside one.
    folders.oldData = withoutTrailingSlashes(set ? xdgDataHome : dataHome) + "/quovan-hub/web";
    return folders;
}

std::string preferencesFile(const std::string& home, const char* xdgConfigHome) {
    const std::string configHome = home + "/.config";
    return firstOutsideScripts(
        {baseFolder(xdgConfigHome, configHome) + "/quovan-hub/preferences.ini",
         configHome + "/quovan-hub/preferences.ini"},
        home);
}

}  // namespace quovan
