#include "platform/gtk/guard/launch_guard.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace quovan::gtk {

namespace {

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<int> descriptor(std::string_view text) {
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (error != std::errc() || end != text.data() + text.size() || fd < 0) return std::nullopt;
    return fd;
}

// The pid socket of a WebKit process's command (`command` points at its program), if it is one:
// WebKit gives its processes exactly the identifier, the connection and the pid socket.
std::optional<std::string> pidSocketOf(const std::vector<std::string>& argv, std::size_t command,
                                       bool (*isPidSocket)(int)) {
    const std::string_view program = baseName(argv[command]);
    if (!program.starts_with("WebKit") || !program.ends_with("Process") ||
        argv.size() - command != 4) {
        return std::nullopt;
    }
    for (std::size_t i = command + 1; i < argv.size(); ++i) {
        if (!descriptor(argv[i])) return std::nullopt;
    }
    if (!isPidSocket(*descriptor(argv.back()))) return std::nullopt;
    return argv.back();
}

}  // namespace

std::optional<std::vector<std::string>> guardedLaunch(const std::vector<std::string>& argv,
                                                      const std::string& guard,
                                                      bool (*isPidSocket)(int)) {
    if (argv.empty()) return std::nullopt;
    const bool sandbox = baseName(argv.front()) == "bwrap";
    std::size_t command = 0;
    if (sandbox) {
        const auto end = std::find(argv.begin() + 1, argv.end(), "--");
        if (end == argv.end() || end + 1 == argv.end()) return std::nullopt;
        command = static_cast<std::size_t>(end + 1 - argv.begin());
    }
    const auto pidSocket = pidSocketOf(argv, command, isPidSocket);
    if (!sandbox && !pidSocket) return std::nullopt;

    std::vector<std::string> out{guard};
    if (pidSocket) out.insert(out.end(), {"--pid-socket", *pidSocket});
    out.push_back("--");
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

}  // namespace quovan::gtk
