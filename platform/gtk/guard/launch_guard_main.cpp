// quovan-hub-launch-guard [--connection FD] [--pid-socket FD] -- PROGRAM [ARGUMENT...]
//
// Runs one of WebKit's launch commands as its child and outlives it (see launch_guard.h for why).
// WebKit waits for the process it started to send one message, with its credentials, on the pid
// socket FD (2.50: a socket of its own; 2.52: the process's connection), and ends the whole app if
// the socket closes without one. So once PROGRAM has ended, the guard sends such a message itself:
// if the process sent its own, WebKit has read that one (or reads it first) and this one goes
// unread (2.50) or reads as a message too short to be one, which WebKit drops (2.52); if not,
// WebKit takes the guard for the process, finds its connection closed, and treats that as a crash
// of the process, which the app recovers from.
//
// The guard keeps the process's connection, and once PROGRAM has ended shuts its side down, so
// that WebKit reads the end (2.52 reads the message on it first). Then it stays until WebKit has
// closed the connection: WebKit may end the process it knows by its pid until it has found the
// connection closed, and that pid may be the guard's, which must not be another process's by then.
//
// When the app goes, however it ends, the guard ends the command and all it left (below): a page's
// bubblewrap was seen to outlive a killed guard, and a page that loops for ever then went on using
// a core until WebKit's own watchdog in the page's process ended it.
//
// A bubblewrap killed early leaves its sandbox behind: from the moment it has made the sandbox's
// first process until it lets that process go on, the process waits for it, and would wait
// forever, holding the page's connection open (the page would never come back, nor be found
// dead); bubblewrap's own --die-with-parent is set too late for that time. So the guard adopts
// what the command leaves behind (it is a subreaper) and kills it once the command has ended.
//
// The guard keeps no other descriptor of the command's and always exits with 0: WebKit looks at
// the status only where it starts its D-Bus proxy, and takes anything but success there as fatal
// to the app too. Plain POSIX only: it starts before every page.

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A signal nobody else sends the guard, so that the handler hears only of the app.
const int kParentDeathSignal = SIGUSR1;

// The app that started the guard, and the command's process once started: the app's going ends it.
volatile sig_atomic_t appPid = 0;
volatile sig_atomic_t commandPid = 0;
volatile sig_atomic_t appGone = 0;

// The parent-death signal. It also comes when only the app's thread that started the guard ends,
// and then the guard is still the app's.
void onParentDeath(int) {
    if (::getppid() == static_cast<pid_t>(appPid)) return;
    appGone = 1;
    if (commandPid > 0) ::kill(static_cast<pid_t>(commandPid), SIGKILL);
}

// How long the guard stays after its message when it knows no connection, so that WebKit reads a
// pid that is still the guard's: WebKit closes the pid socket as soon as it has read it.
constexpr int kReadLimitMs = 30'000;

// WebKit asks GIO for the pid of the process it started (the guard) on its main thread just after
// the start, and ends the app if the guard has been reaped by then ("Spawned process died
// immediately"); a command that dies at once can be over sooner on a busy machine, where WebKit's
// own connection thread closes the connection in the meantime. So the guard stays this long.
constexpr long kLeastLifetimeMs = 1'000;

long millisecondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1'000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
}

void stayTheLeastTime(const timespec& started) {
    const long left = kLeastLifetimeMs - millisecondsSince(started);
    if (left <= 0) return;
    timespec pause{left / 1'000, (left % 1'000) * 1'000'000};
    while (::nanosleep(&pause, &pause) < 0 && errno == EINTR) {
    }
}

int usage() {
    static const char text[] =
        "usage: quovan-hub-launch-guard [--connection FD] [--pid-socket FD] -- PROGRAM ...\n";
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

// Closes the descriptors `from` to `to`.
void closeRange(unsigned from, unsigned to) {
    if (from > to) return;
    if (::close_range(from, to, 0) == 0) return;
    // Kernels before 5.9.
    const long open = ::sysconf(_SC_OPEN_MAX);
    const unsigned last = open > 0 && static_cast<unsigned long>(open) - 1 < to
                              ? static_cast<unsigned>(open - 1)
                              : to;
    for (unsigned fd = from; fd <= last; ++fd) ::close(static_cast<int>(fd));
}

// Closes every descriptor from `first` on but `a` and `b` (-1: none).
void closeFrom(int first, int a, int b) {
    if (a > b) std::swap(a, b);
    unsigned from = static_cast<unsigned>(first);
    for (const int keep : {a, b}) {
        if (keep < 0 || static_cast<unsigned>(keep) < from) continue;
        closeRange(from, static_cast<unsigned>(keep) - 1);
        from = static_cast<unsigned>(keep) + 1;
    }
    closeRange(from, UINT_MAX);
}

// One zero byte with the guard's credentials, as GIO's g_unix_connection_send_credentials sends
// it (WebKit 2.52 reads it with g_unix_connection_receive_credentials): the credentials go with it
// whether or not the reader has asked for them yet. Answers whether it was sent.
bool sendCredentials(int socket) {
    char byte = 0;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_CREDENTIALS;
    header->cmsg_len = CMSG_LEN(sizeof(ucred));
    const ucred credentials{::getpid(), ::getuid(), ::getgid()};
    std::memcpy(CMSG_DATA(header), &credentials, sizeof credentials);
    return ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

// Waits until the other end of `socket` is closed, or `limitMs` has passed (-1: no limit).
void waitForClose(int socket, int limitMs) {
    pollfd peer{socket, 0, 0};
    while (::poll(&peer, 1, limitMs) < 0 && errno == EINTR) {
    }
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
    timespec started{};
    ::clock_gettime(CLOCK_MONOTONIC, &started);
    int connection = -1;
    int pidSocket = -1;
    int next = 1;
    while (next < argc && std::strcmp(argv[next], "--") != 0) {
        int* option = std::strcmp(argv[next], "--connection") == 0   ? &connection
                      : std::strcmp(argv[next], "--pid-socket") == 0 ? &pidSocket
                                                                     : nullptr;
        if (option == nullptr || next + 1 >= argc || !readDescriptor(argv[next + 1], *option)) {
            return usage();
        }
        next += 2;
    }
    if (next >= argc || next + 1 >= argc) return usage();
    char** command = argv + next + 1;

    // A page, even one that loops for ever, goes with the app however the app ends: the guard
    // hears of it (the parent-death signal, asked before the app could have gone unseen), kills
    // the command, and then what the command left, which has come to the guard by then. An app
    // that ended before this line left the guard to another parent already.
    const pid_t app = ::getppid();
    appPid = app;
    struct sigaction action {};
    action.sa_handler = onParentDeath;
    sigemptyset(&action.sa_mask);
    ::sigaction(kParentDeathSignal, &action, nullptr);
    ::prctl(PR_SET_PDEATHSIG, kParentDeathSignal);
    if (::getppid() != app) return 0;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The child gets every descriptor as WebKit arranged them, the numbers in the command included.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(command[0], command);
        ::_exit(127);
    }
    closeFrom(STDERR_FILENO + 1, connection, pidSocket);
    if (child > 0) {
        commandPid = child;
        if (appGone) ::kill(child, SIGKILL);
        // Waited for without reaping first: an ended child keeps its pid until reaped, so the
        // handler can never kill another process by it.
        siginfo_t ended{};
        while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        commandPid = 0;
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    endOrphans();
    if (appGone) return 0;

    // A closed socket (WebKit has read the process's message) just refuses this one.
    const bool sent = pidSocket >= 0 && sendCredentials(pidSocket);
    if (connection >= 0) {
        ::shutdown(connection, SHUT_WR);
        waitForClose(connection, -1);
    } else if (sent) {
        waitForClose(pidSocket, kReadLimitMs);
    }
    stayTheLeastTime(started);
    return 0;
}
