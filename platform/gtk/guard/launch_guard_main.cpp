// quovan-hub-launch-guard [--pid-socket FD] -- PROGRAM [ARGUMENT...]
//
// Runs one of WebKit's launch commands as its child and outlives it (see launch_guard.h for why).
// WebKit waits for the process it started to send one message on the pid socket FD, and ends the
// whole app if the socket closes without one. So once PROGRAM has ended, the guard sends a message
// on FD itself: if the process sent its own, WebKit has read that one (or reads it first) and this
// one goes unread; if not, WebKit takes the guard for the process, finds its connection already
// closed, and treats that as a crash of the process, which the app recovers from.
//
// A bubblewrap killed early leaves its sandbox behind: from the moment it has made the sandbox's
// first process until it lets that process go on, the process waits for it, and would wait
// forever, holding the page's connection open (the page would never come back, nor be found
// dead); bubblewrap's own --die-with-parent is set too late for that time. So the guard adopts
// what the command leaves behind (it is a subreaper) and kills it once the command has ended.
//
// The guard keeps no other descriptor of the command's (the process's connection must close when
// the process dies) and always exits with 0: WebKit looks at the status only where it starts its
// D-Bus proxy, and takes anything but success there as fatal to the app too. Plain POSIX only: it
// starts before every page.

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// How long the guard stays after its message, so that WebKit reads a pid that is still the
// guard's: WebKit closes the socket as soon as it has read it.
constexpr int kReadLimitMs = 30'000;

int usage() {
    static const char text[] = "usage: quovan-hub-launch-guard [--pid-socket FD] -- PROGRAM ...\n";
    (void)!::write(STDERR_FILENO, text, sizeof text - 1);
    return 2;
}

bool readDescriptor(const char* text, int& fd) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > INT_MAX) return false;
    fd = static_cast<int>(value);
    return true;
}

// Closes every descriptor from `first` on but `keep` (-1: none).
void closeFrom(int first, int keep) {
    const auto closeRange = [](unsigned from, unsigned to) {
        if (from > to) return;
        if (::close_range(from, to, 0) == 0) return;
        // Kernels before 5.9.
        const long open = ::sysconf(_SC_OPEN_MAX);
        const unsigned last = open > 0 && static_cast<unsigned long>(open) - 1 < to
                                  ? static_cast<unsigned>(open - 1)
                                  : to;
        for (unsigned fd = from; fd <= last; ++fd) ::close(static_cast<int>(fd));
    };
    if (keep < first) {
        closeRange(first, UINT_MAX);
        return;
    }
    closeRange(first, static_cast<unsigned>(keep) - 1);
    closeRange(static_cast<unsigned>(keep) + 1, UINT_MAX);
}

// Kills and reaps the processes the command left behind, which are the guard's children now. Our
// own children keep their pids until reaped, so none of them can be another process by then.
void endOrphans() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(::getpid()));
    while (true) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::FILE* list = std::fopen(path, "re");
        if (list == nullptr) return;
        int killed = 0;
        for (int pid = 0; std::fscanf(list, "%d", &pid) == 1; ++killed) ::kill(pid, SIGKILL);
        std::fclose(list);
        if (killed == 0) return;
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int pidSocket = -1;
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "--pid-socket") == 0) {
        if (next + 1 >= argc || !readDescriptor(argv[next + 1], pidSocket)) return usage();
        next += 2;
    }
    if (next >= argc || std::strcmp(argv[next], "--") != 0 || next + 1 >= argc) return usage();
    char** command = argv + next + 1;

    // WebKit starts bubblewrap with --die-with-parent, so that a page, even one that loops for
    // ever, goes with the app however the app ends. Its parent is the guard now: the guard goes
    // with the app instead, and bubblewrap with the guard. An app that ended before this line
    // left the guard to another parent already.
    const pid_t app = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != app) return 0;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The child gets every descriptor as WebKit arranged them, the numbers in the command included.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(command[0], command);
        ::_exit(127);
    }
    closeFrom(STDERR_FILENO + 1, pidSocket);
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    endOrphans();
    if (pidSocket < 0) return 0;

    // A closed socket (WebKit has read the process's message) just refuses this one.
    const char byte = 0;
    if (::send(pidSocket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
        pollfd peer{pidSocket, 0, 0};
        while (::poll(&peer, 1, kReadLimitMs) < 0 && errno == EINTR) {
        }
    }
    return 0;
}
