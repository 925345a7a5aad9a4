#pragma once
// WebKit learns the pid of each process it starts (the page's web process, the network process)
// from a message that the process sends on a socket of its own (the "pid socket") as soon as it
// runs. When the process dies before it gets that far, the socket closes without a message and
// WebKitGTK ends the whole app (g_error in readPIDFromPeer). The launch guard
// (`quovan-hub-launch-guard`) stands between WebKit and the command it starts: it runs the
// command as its child and, once the command has ended, sends the message itself, so such a
// death costs the page only. This is the rule for which of WebKit's commands the guard runs, and
// how. No GLib here: the core tests check it as a table.

#include <optional>
#include <string>
#include <vector>

namespace quovan::gtk {

// The guard's program, installed beside the desktop module.
inline constexpr const char* kLaunchGuard = "quovan-hub-launch-guard";

// The command that runs `argv` (one of WebKit's launch commands) under the guard at `guard`, or
// nothing when `argv` is not one of WebKit's launches:
//   - bubblewrap (WebKit's sandbox; `--` ends its own options): always guarded;
//   - a WebKit process (WebKitWebProcess, WebKitNetworkProcess...) started as WebKit starts them,
//     with its identifier, its connection and its pid socket as the three arguments, inside the
//     sandbox or not: the guard keeps the pid socket.
// `isPidSocket` answers whether a file descriptor of this process may be a pid socket.
std::optional<std::vector<std::string>> guardedLaunch(const std::vector<std::string>& argv,
                                                      const std::string& guard,
                                                      bool (*isPidSocket)(int));

}  // namespace quovan::gtk
