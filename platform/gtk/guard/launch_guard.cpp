/*
 * Decides from strings alone whether a launch is rewritten, and builds the new argument vector;
 * nothing is started here. guardedLaunch checks the caller's library, finds where the real command
 * begins, has socketsOf parse that command's tail, then assembles the guard's line. Questions for
 * the system go through the pointers in LaunchLookups, so no state is kept between calls.
 */
#include "platform/gtk/guard/launch_guard.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace quovan::gtk {

namespace {

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The whole text must be the number: "", "12x" and "+5" fail. "-1" parses as an int, so the sign
// test refuses it.
template <typename Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The sockets of a WebKit process's command (`command` points at its program), if it is one:
// WebKit gives its processes exactly their identifier and connection, and in 2.50 a pid socket.
struct Sockets {
    std::string connection;
    std::string pidSocket;
};

// Needs `command` to be a valid index. {"WebKitWebProcess", "7", "23", "25"} with `command` 0 has
// three arguments: connection 23, pid socket 25.
std::optional<Sockets> socketsOf(const std::vector<std::string>& argv, std::size_t command,
                                 bool sandboxed, bool (*isPacketSocket)(int)) {
    const std::string_view program = baseName(argv[command]);
    const std::size_t arguments = argv.size() - command - 1;
    if (!program.starts_with("WebKit") || !program.ends_with("Process") || arguments < 2 ||
        arguments > 3 || !number<std::uint64_t>(argv[command + 1])) {
        return std::nullopt;
    }
    // Passing this loop is what makes the unchecked dereferences of number<int> below valid.
    for (std::size_t i = command + 2; i < argv.size(); ++i) {
        if (!number<int>(argv[i])) return std::nullopt;
    }
    const std::string& connection = argv[command + 2];
    if (arguments == 3) {
        if (!isPacketSocket(*number<int>(argv.back()))) return std::nullopt;
        return Sockets{connection, argv.back()};
    }
    // 2.52 reads the credentials on the connection, and only from a sandboxed process.
    if (!sandboxed || !isPacketSocket(*number<int>(connection))) return std::nullopt;
    return Sockets{connection, connection};
}

}  // namespace

bool isWebKitLibrary(std::string_view path) {
    const std::string_view name = baseName(path);
    const bool webKit = name.starts_with("libwebkit2gtk-") || name.starts_with("libwebkitgtk-") ||
                        name.starts_with("libWPEWebKit-");
    // ".so" may stand anywhere, since a version can follow it, as in "libwebkit2gtk-4.1.so.0".
    return webKit && name.find(".so") != std::string_view::npos;
}

std::optional<std::vector<std::string>> guardedLaunch(const std::vector<std::string>& argv,
                                                      const std::string& caller,
                                                      const std::string& guard,
                                                      const LaunchLookups& lookups) {
    if (argv.empty() || !isWebKitLibrary(caller)) return std::nullopt;
    const bool sandbox = baseName(argv.front()) == "bwrap";
    std::size_t command = 0;
    if (sandbox) {
        const auto end = std::find(argv.begin() + 1, argv.end(), "--");
        // A "--" with nothing after it names no program; refusing it keeps `command` inside
        // `argv`.
        if (end == argv.end() || end + 1 == argv.end()) return std::nullopt;
        command = static_cast<std::size_t>(end + 1 - argv.begin());
    }
    const auto sockets = socketsOf(argv, command, sandbox, lookups.isPacketSocket);
    // A sandboxed command without recognised sockets goes on, and is guarded without the two
    // descriptor options.
    if (!sandbox && !sockets) return std::nullopt;

    // The guard runs the program with execv: GIO's search happens here.
    std::string program = argv.front();
    if (program.find('/') == std::string::npos) {
        const auto found = lookups.findProgram(program);
        if (!found) return std::nullopt;
        program = *found;
    }

    std::vector<std::string> out{guard};
    if (sockets) {
        out.insert(out.end(),
                   {"--connection", sockets->connection, "--pid-socket", sockets->pidSocket});
    }
    out.insert(out.end(), {"--", program});
    // The first argument is replaced by the resolved program. A sandbox's own "--" is copied
    // along, harmlessly: the guard stops parsing at the first one, added above.
    out.insert(out.end(), argv.begin() + 1, argv.end());
    return out;
}

}  // namespace quovan::gtk
