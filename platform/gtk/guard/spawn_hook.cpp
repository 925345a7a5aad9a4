// WebKit starts its processes, and bubblewrap around them, with g_subprocess_launcher_spawnv, and
// has no setting for the command it runs. This module defines that function too, exported: the
// executable loads this module with everything it needs, WebKit and GIO among them, so the
// module comes before GIO in the scope WebKit's references are bound in, and WebKit calls this
// definition. It puts the launch guard (launch_guard.h) in front of WebKit's own launch commands
// and hands every call on to GIO's own function.
//
// A library loaded ahead of the executable's (LD_PRELOAD) that links GIO brings GIO into the
// global scope, which comes first: WebKit then calls GIO's function and the guard is out of play.
// The module says so once, as it is loaded.

#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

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

// WebKit's pid sockets and connections are local sockets of the packet kind.
bool isPacketSocket(int fd) {
    int type = 0;
    socklen_t typeSize = sizeof type;
    sockaddr_storage address{};
    socklen_t addressSize = sizeof address;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_SEQPACKET &&
           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 &&
           address.ss_family == AF_UNIX;
}

// GIO runs a program named without a slash from the PATH search of GLib's spawn, on this
// process's PATH (WebKit's launchers do not ask for the child's).
std::optional<std::string> findProgram(const std::string& name) {
    gchar* found = g_find_program_in_path(name.c_str());
    if (found == nullptr) return std::nullopt;
    std::string path = found;
    g_free(found);
    return path;
}

// The library the code at `address` belongs to, and its file.
Dl_info libraryAt(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0) info = Dl_info{};
    return info;
}

std::string libraryOf(const void* address) {
    const Dl_info info = libraryAt(address);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

// The definition WebKit's reference binds to is the first in the lookup scope this module shares
// with it (the global one, then the module's own and its dependencies).
__attribute__((constructor)) void sayWhenTheGuardIsOutOfPlay() {
    const void* first = ::dlsym(RTLD_DEFAULT, "g_subprocess_launcher_spawnv");
    if (first == nullptr ||
        libraryAt(first).dli_fbase ==
            libraryAt(reinterpret_cast<const void*>(&isPacketSocket)).dli_fbase) {
        return;
    }
    std::fprintf(stderr,
                 "quovan-hub: %s is looked up before this app's own (a library loaded ahead of it, "
                 "as with LD_PRELOAD?): WebKit's processes start without the launch guard, and one "
                 "that dies as it starts ends the app\n",
                 libraryOf(first).c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"), noinline)) GSubprocess*
g_subprocess_launcher_spawnv(GSubprocessLauncher* launcher, const gchar* const* argv,
                             GError** error) {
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
    static const quovan::gtk::LaunchLookups lookups{isPacketSocket, findProgram};
    const auto guarded = guard.empty()
                             ? std::nullopt
                             : quovan::gtk::guardedLaunch(
                                   command, libraryOf(__builtin_return_address(0)), guard, lookups);
    if (!guarded) return spawn(launcher, argv, error);

    std::vector<const gchar*> guardedArgv;
    for (const auto& arg : *guarded) guardedArgv.push_back(arg.c_str());
    guardedArgv.push_back(nullptr);
    return spawn(launcher, guardedArgv.data(), error);
}
