/*
 * Turns path texts into forms that can be compared, either by walking the disk and following links
 * or by working on the text alone. Both ways split a path into names and rebuild it with a "/"
 * before each, so an empty string means the root until the last step. The disk walk keeps the
 * names still to visit in a queue, and the names of a link's target go to its front. Around these
 * stand helpers that read links, make folders, and cut or join names.
 */
#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

namespace quovan {

namespace {

// The same bound the kernel puts on a chain of links; a loop never settles.
constexpr int kMaxLinks = 40;

// The names between slashes, empty ones left out.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // `<=` allows for a trailing slash: after "a/" `start` equals the size, the search finds
    // nothing and the loop ends without adding a name.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

void pushComponents(std::string_view path, std::deque<std::string>& into, bool front) {
    const std::vector<std::string> parts = components(path);
    if (front) {
        // Inserted as one block to keep the order: "x/y" put before "z" is visited as x, y, z.
        into.insert(into.begin(), parts.begin(), parts.end());
    } else {
        into.insert(into.end(), parts.begin(), parts.end());
    }
}

}  // namespace

std::optional<std::string> workingDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

std::optional<std::string> readLinkTarget(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        // readlink cuts a long target short without an error, so a full buffer may hold only part
        // of it; a smaller count proves the text whole.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

std::string parentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int makePrivateFolders(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    // The parent of "/" is "/" and that of "." is ".", which ends the recursion.
    if (const std::string parent = parentFolder(path); parent != path) {
        if (const int error = makePrivateFolders(parent); error != 0) return error;
    }
    // The name may have appeared since the stat above, so EEXIST is no failure.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> resolvedPath(std::string_view path) {
    std::deque<std::string> pending;
    if (!path.starts_with('/')) {
        auto cwd = workingDirectory();
        if (!cwd) return std::nullopt;
        pushComponents(*cwd, pending, false);
    }
    pushComponents(path, pending, false);

    std::string resolved;  // "" stands for "/"
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            // The links before this ".." are already followed: where /a links to /x/y, "/a/.."
            // gives "/x". At the root there is nothing to erase.
            resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        std::string next = resolved + "/" + name;
        struct stat info {};
        // A name that does not exist is kept as written.
        if (::lstat(next.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && links < kMaxLinks) {
            // Counted over the whole walk. After 40, a further link is kept as a plain name, which
            // ends a loop.
            ++links;
            if (auto target = readLinkTarget(next)) {
                // A relative target goes on from the folder holding the link, which `resolved`
                // still names.
                if (target->starts_with('/')) resolved.clear();
                pushComponents(*target, pending, true);
                continue;
            }
        }
        resolved = std::move(next);
    }
    return resolved.empty() ? "/" : resolved;
}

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
            // With the cwd "/home/u", "../b/./c" gives "/home/b/c"; a ".." at the root is dropped.
            result.erase(result.empty() ? 0 : result.rfind('/'));
            continue;
        }
        result += '/';
        result += part;
    }
    return result.empty() ? "/" : result;
}

bool isWithin(std::string_view path, std::string_view root) {
    // With a "/" closing both, "/a/b" and "/a" are within "/a" but "/ab" is not. The texts are
    // compared as given, with "." and ".." left unresolved.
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
