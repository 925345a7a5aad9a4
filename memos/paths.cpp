#include "memos/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

namespace quovan {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows, so that a loop ends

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

std::string resolveSymlinks(const std::string& path) {
    std::deque<std::string> pending = components(path);
    std::string resolved;  // link-free, no trailing slash; "" is the root
    bool exists = true;
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // `resolved` holds no link, so its text parent is its real parent.
            dropLastComponent(resolved);
            continue;
        }
        const std::string candidate = resolved + "/" + part;
        struct stat info {};
        if (!exists || ::lstat(candidate.c_str(), &info) != 0) {
            exists = false;
            resolved = candidate;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = candidate;
            continue;
        }
        const std::string target = readLinkTarget(candidate).value_or("");
        if (target.empty() || ++links > kMaxLinks) {
            exists = false;  // unreadable or looping: keep the rest as it stands
            resolved = candidate;
            continue;
        }
        std::deque<std::string> inner = components(target);
        pending.insert(pending.begin(), inner.begin(), inner.end());
        if (target.front() == '/') resolved.clear();
    }
    return resolved.empty() ? "/" : resolved;
}

bool isWithin(std::string_view path, std::string_view root) {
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

std::optional<std::string> readLinkTarget(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

std::string currentFolder() {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace quovan
