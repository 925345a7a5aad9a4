#include "launch/runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>

#include "base/app_folders.h"
#include "base/home.h"
#include "base/paths.h"
#include "base/spawn.h"

extern char** environ;

namespace quovan {

namespace {

constexpr std::string_view kRefused =
    "Quovan Hub runs only the hub's own scripts (~/.local/share/quovan-hub, "
    "~/.config/quovan-hub/reminders)";
constexpr int kRefusedStatus = 64;
constexpr int kStartFailedStatus = 70;

// The folders whose scripts may run. Both end with "/", so only paths strictly inside match.
// They are compared in resolved form, like the script: a home reached through a link must not
// turn every script away.
const std::array<std::string, 2>& scripts() {
    static const std::array<std::string, 2> SCRIPTS = [] {
        std::array<std::string, 2> folders = scriptFolders(home());
        for (auto& folder : folders) {
            if (auto resolved = resolvedPath(folder)) folder = *resolved + "/";
        }
        return folders;
    }();
    return SCRIPTS;
}

// Four interpreters that must be followed by a script, and one wrapper.
constexpr std::array<std::string_view, 5> PROGRAMS{"node", "zsh", "bash", "sh", "caffeinate"};

bool allowed(std::span<const std::string> line) {
    if (line.empty()) return false;
    const std::string& program = line.front();
    if (!program.starts_with('/')) return false;  // never looked up on a search path
    const std::string name = lastPathComponent(program);
    if (std::ranges::find(PROGRAMS, name) == PROGRAMS.end()) return false;
    const auto rest = line.subspan(1);
    if (name == "caffeinate") {
        return !rest.empty() && rest.front() == "-i" && allowed(rest.subspan(1));
    }
    if (rest.empty()) return false;
    const auto script = resolvedPath(rest.front());
    if (!script) return false;
    for (const auto& folder : scripts()) {
        if (script->starts_with(folder)) {
            struct stat info {};
            return ::stat(script->c_str(), &info) == 0;
        }
    }
    return false;
}

int exitStatus(int waitStatus) {
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// Waits for the child, sending it each forwarded signal that arrives meanwhile. The child is
// reaped only here and nothing is sent after that, so its pid can never name another process.
int forwardUntilExit(pid_t child, const sigset_t& waited) {
    for (;;) {
        const int sig = ::sigwaitinfo(&waited, nullptr);
        if (sig < 0) continue;  // EINTR, e.g. after a stop and continue
        if (sig != SIGCHLD) {
            ::kill(child, sig);
            continue;
        }
        int status = 0;
        const pid_t reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == child) return exitStatus(status);
        if (reaped < 0 && errno != EINTR) return kStartFailedStatus;  // the child is not ours
    }
}

}  // namespace

bool runnable(const std::vector<std::string>& commandLine) {
    return allowed(commandLine);
}

int runJob(const std::vector<std::string>& commandLine, Io io) {
    if (!runnable(commandLine)) {
        putLine(io.err, kRefused);
        return kRefusedStatus;
    }

    // Inherited SIG_IGN on SIGCHLD would let the kernel reap the child before we learn its status.
    ::signal(SIGCHLD, SIG_DFL);
    // Blocked from before the child starts until the process ends: no signal can end the runner
    // while the child runs, and each one waits in the queue until it is forwarded.
    sigset_t forwarded;
    ::sigemptyset(&forwarded);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&forwarded, sig);
    sigset_t waited = forwarded;
    ::sigaddset(&waited, SIGCHLD);
    sigset_t original;
    ::pthread_sigmask(SIG_BLOCK, &waited, &original);

    // The child starts with the caller's mask and the three signals at their default action: an
    // ignored signal would otherwise stay ignored across exec and the script could not be stopped.
    SpawnAttributes attr;
    ::posix_spawnattr_setsigdefault(attr.get(), &forwarded);
    ::posix_spawnattr_setsigmask(attr.get(), &original);
    ::posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (const auto& arg : commandLine) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, commandLine.front().c_str(), nullptr, attr.get(),
                                    argv.data(), environ);
    if (error != 0) {
        putLine(io.err,
                "Quovan Hub could not start " + commandLine.front() + ": " + std::strerror(error));
        return kStartFailedStatus;
    }
    return forwardUntilExit(child, waited);
}

}  // namespace quovan
