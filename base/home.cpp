/*
 * Takes the home folder from the environment, or else from the password database, and trims both
 * the same way so that "/..." can be appended directly. An empty result stands for the root as
 * well as for a home that was not found.
 */
#include "base/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace quovan {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return {};  // "/" + "/Library/..." must not become "//Library/..."
    return path;
}

std::string fromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1, so 16384 is only a first guess; ERANGE doubles it below.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr) return {};
    return found->pw_dir;
}

}  // namespace

std::string homeFrom(const char* homeEnv) {
    if (homeEnv != nullptr && homeEnv[0] == '/') return withoutTrailingSlashes(homeEnv);
    return withoutTrailingSlashes(fromPasswordDatabase());
}

const std::string& home() {
    static const std::string value = homeFrom(std::getenv("HOME"));
    return value;
}

}  // namespace quovan
