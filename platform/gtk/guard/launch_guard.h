#pragma once
// WebKit learns the pid of each process it starts in its sandbox from a message that the process
// sends as soon as it runs, with its credentials: on a socket of its own (the "pid socket",
// WebKitGTK 2.50, which hands it to the process as its last argument) or first thing on its
// connection (2.52). When the process dies before it gets that far, the socket closes without a
// message and WebKitGTK ends the whole app (g_error). The launch guard (`quovan-hub-launch-guard`)
// stands between WebKit and the command it starts: it runs the command as its child and, once the
// command has ended, sends the message itself, so such a death costs the page only. This is the
// rule for which commands the guard runs, and how. No GLib here: the core tests check it as a
// table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quovan::gtk {

// The guard's program, installed beside the desktop module.
inline constexpr const char* kLaunchGuard = "quovan-hub-launch-guard";

// What the rule asks of the system.
struct LaunchLookups {
    // Whether a file descriptor of this process may be one of WebKit's sockets (local, packet).
    bool (*isPacketSocket)(int fd);
    // The program GIO would run for `name` (no slash in it), searched as GIO searches; nothing
    // when GIO would find none.
    std::optional<std::string> (*findProgram)(const std::string& name);
};

// Whether the library at `path` (the file that asked GIO for a launch) is WebKit's.
bool isWebKitLibrary(std::string_view path);

// The command that runs `argv` under the guard at `guard`, or nothing when `argv` is not one of
// WebKit's launches, which start as they were asked (their failures included):
//   - only what WebKit's own library (`caller`) starts;
//   - bubblewrap (WebKit's sandbox; `--` ends its own options): always guarded. Inside it, a
//     WebKit process with its identifier and its connection (2.52) or its identifier, its
//     connection and its pid socket (2.50): the guard keeps the connection and speaks on the pid
//     socket, which in 2.52 is the connection;
//   - a WebKit process outside the sandbox with a pid socket (2.50). In 2.52 WebKit knows such a
//     process's pid from GIO, with no message to wait for, so it starts as asked.
// A program named without a slash is looked up as GIO would; one GIO would not find is left to
// fail as it would.
std::optional<std::vector<std::string>> guardedLaunch(const std::vector<std::string>& argv,
                                                      const std::string& caller,
                                                      const std::string& guard,
                                                      const LaunchLookups& lookups);

}  // namespace quovan::gtk
