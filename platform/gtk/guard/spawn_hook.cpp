// WebKit starts its processes, and bubblewrap around them, with g_subprocess_launcher_spawnv, and
// has no setting for the command it runs. This module defines that function too, exported: the
// executable loads this module with everything it needs, WebKit and GIO among them, so the
// module comes before GIO in the scope WebKit's references are bound in, and WebKit calls this
// definition. It puts the launch guard (launch_guard.h) in front of WebKit's launch commands and
// hands every call on to GIO's own function.

#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/gtk/app/module_folder.h"
#include "platform/gtk/guard/launch_guard.h"

namespace {

using Spawn = GSubprocess* (*)(GSubprocessLauncher*, const gchar* const*, GError**);

// GIO's g_subprocess_launcher_spawnv: the next definition after this module's.
Spawn gioSpawn() {
    static const Spawn spawn =
        reinterpret_cast<Spawn>(::dlsym(RTLD_NEXT, "g_subprocess_launcher_spawnv"));
    return spawn;
}

// The guard beside this module; empty (launches go unguarded) when it is missing.
const std::string& guardProgram() {
    static const std::string program = [] {
        const std::string folder = quovan::gtk::moduleFolder();
        std::string path = folder.empty() ? folder : folder + "/" + quovan::gtk::kLaunchGuard;
        if (path.empty() || ::access(path.c_str(), X_OK) != 0) {
            g_warning("%s is missing: a WebKit process that dies as it starts ends the app",
                      quovan::gtk::kLaunchGuard);
            path.clear();
        }
        return path;
    }();
    return program;
}

// WebKit's pid sockets are local sockets of the packet kind its connections use.
bool isPidSocket(int fd) {
    int type = 0;
    socklen_t typeSize = sizeof type;
    sockaddr_storage address{};
    socklen_t addressSize = sizeof address;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_SEQPACKET &&
           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 &&
           address.ss_family == AF_UNIX;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) GSubprocess* g_subprocess_launcher_spawnv(
    GSubprocessLauncher* launcher, const gchar* const* argv, GError** error) {
    const Spawn spawn = gioSpawn();
    if (spawn == nullptr) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                            "g_subprocess_launcher_spawnv is not available");
        return nullptr;
    }
    if (argv == nullptr || argv[0] == nullptr) return spawn(launcher, argv, error);

    std::vector<std::string> command;
    for (const gchar* const* arg = argv; *arg != nullptr; ++arg) command.emplace_back(*arg);
    const std::string& guard = guardProgram();
    const auto guarded =
        guard.empty() ? std::nullopt : quovan::gtk::guardedLaunch(command, guard, isPidSocket);
    if (!guarded) return spawn(launcher, argv, error);

    std::vector<const gchar*> guardedArgv;
    for (const auto& arg : *guarded) guardedArgv.push_back(arg.c_str());
    guardedArgv.push_back(nullptr);
    return spawn(launcher, guardedArgv.data(), error);
}
