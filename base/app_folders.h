#pragma once
// The folders the app uses in the user's home: the two whose scripts `--run` may start, and the
// web data's and caches' own. Whatever the app writes (its web data above all) lies outside the
// script folders, or a page could leave a script there for the runner.

#include <array>
#include <string>

namespace quovan {

// `home` followed by "/.local/share/quovan-hub/" and by "/.config/quovan-hub/reminders/", as
// written (not resolved). Both end with "/", so a prefix test matches only paths strictly inside.
std::array<std::string, 2> scriptFolders(const std::string& home);

// Whether `path` is one of the script folders or lies inside one, both taken with every link,
// "." and ".." resolved as far as they exist. A path that cannot be resolved counts as inside.
bool inScriptFolder(const std::string& path, const std::string& home);

struct WebDataFolders {
    // WebKit's data: $XDG_DATA_HOME/quovan-hub-web (default ~/.local/share/quovan-hub-web); empty
    // when no folder outside the script folders could be found: the data then stays in memory.
    std::string data;
    // WebKit's caches: $XDG_CACHE_HOME/quovan-hub (default ~/.cache/quovan-hub), likewise.
    std::string cache;
    // The cache folder the app's processes are given as XDG_CACHE_HOME: "libraries" in `cache`.
    // WebKit mounts that folder into the web process's sandbox, read-write, so it must hold
    // nothing but what the libraries cache for themselves (fonts, shaders, GStreamer's registry).
    std::string libraryCache;
    // Where earlier versions kept the data: "quovan-hub/web" in the data folder as GLib names it
    // ($XDG_DATA_HOME when set and not empty, else ~/.local/share).
    std::string oldData;
};

// The folders for a user with the home folder `home` and the values of XDG_DATA_HOME and
// XDG_CACHE_HOME (null when unset). A base folder is used only when it is absolute (relative ones
// are ignored, as the XDG base directory rules say) and when the folder made from it lies outside
// both script folders (links resolved); otherwise the default under `home` is taken, if that
// lies outside them.
WebDataFolders webDataFolders(const std::string& home, const char* xdgDataHome,
                              const char* xdgCacheHome);

// The file that keeps what the user chose in the menu (zoom, spelling languages):
// $XDG_CONFIG_HOME/quovan-hub/preferences.ini (default ~/.config/quovan-hub/preferences.ini),
// with the rules of webDataFolders; empty when neither lies outside the script folders (nothing
// is kept then).
std::string preferencesFile(const std::string& home, const char* xdgConfigHome);

}  // namespace quovan
