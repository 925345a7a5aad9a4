/*
 * Resolves paths and tests containment purely as text. standardizePath rebuilds the path one
 * component at a time, so that ".." can take back the one before it. isWithin gives ".." no
 * meaning, so its arguments should be resolved first.
 */
#include "memos/paths.h"

#include <deque>

namespace quovan {

namespace {

std::deque<std::string> components(std::string_view path) {
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > at) parts.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

void dropLastComponent(std::string& path) {
    const std::size_t slash = path.rfind('/');
    // On an empty result there is no slash and nothing to erase, so "/.." stays at the root.
    path.erase(slash == std::string::npos ? 0 : slash);
}

}  // namespace

std::string standardizePath(std::string_view path, std::string_view cwd) {
    std::string full;
    if (path.empty() || path.front() != '/') {
        full.assign(cwd);
        full += '/';
    }
    full += path;
    // Built without a trailing slash; "" stands for the root until the end.
    std::string result;
    for (const std::string& part : components(full)) {
        if (part == ".") continue;
        if (part == "..") {
            dropLastComponent(result);
            continue;
        }
        result += '/';
        result += part;
    }
    return result.empty() ? "/" : result;
}

bool isWithin(std::string_view path, std::string_view root) {
    // The closing slashes make the comparison stop at component borders: "/a/bc/" does not start
    // with "/a/b/", while "/a/b" still counts as within itself.
    const std::string withSlash = std::string(path) + (path.ends_with('/') ? "" : "/");
    const std::string rootSlash = std::string(root) + (root.ends_with('/') ? "" : "/");
    return withSlash.starts_with(rootSlash);
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

}  // namespace quovan
