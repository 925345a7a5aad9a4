// The launch guard: which of WebKit's commands it runs (a table), and the program itself against a
// real socket pair of the kind WebKit makes for a launch.

#include "platform/gtk/guard/launch_guard.h"

#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quovan::gtk {
namespace {

using namespace std::chrono_literals;
using Argv = std::vector<std::string>;

const std::string kGuard = "/lib/quovan-hub/quovan-hub-launch-guard";
const std::string kBwrap = "/usr/bin/bwrap";
const std::string kWeb = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess";
const std::string kNetwork = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitNetworkProcess";
const std::string kWebKit = "/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0";

bool anySocket(int) {
    return true;
}
bool noSocket(int) {
    return false;
}
// A PATH on which bubblewrap is /usr/bin/bwrap and nothing else is found.
std::optional<std::string> findBwrap(const std::string& name) {
    return name == "bwrap" ? std::optional<std::string>(kBwrap) : std::nullopt;
}
std::optional<std::string> findNothing(const std::string&) {
    return std::nullopt;
}

TEST(LaunchGuard, GuardsWebKitsLaunchesAndNothingElse) {
    struct Case {
        const char* what;
        Argv argv;
        std::string caller = kWebKit;
        bool (*isPacketSocket)(int) = anySocket;
        std::optional<std::string> (*findProgram)(const std::string&) = findBwrap;
        std::optional<Argv> expected;
    };
    const Case cases[] = {
        {.what = "the page's process in the sandbox (2.50: a pid socket of its own)",
         .argv = {kBwrap, "--args", "27", "--", kWeb, "4", "15", "19"},
         .expected = Argv{kGuard, "--connection", "15", "--pid-socket", "19", "--", kBwrap,
                          "--args", "27", "--", kWeb, "4", "15", "19"}},
        {.what = "the page's process in the sandbox (2.52: the credentials on its connection)",
         .argv = {kBwrap, "--args", "27", "--", kWeb, "4", "15"},
         .expected = Argv{kGuard, "--connection", "15", "--pid-socket", "15", "--", kBwrap,
                          "--args", "27", "--", kWeb, "4", "15"}},
        {.what = "... with an identifier past the descriptors' range",
         .argv = {kBwrap, "--args", "27", "--", kWeb, "8589934592", "15"},
         .expected = Argv{kGuard, "--connection", "15", "--pid-socket", "15", "--", kBwrap,
                          "--args", "27", "--", kWeb, "8589934592", "15"}},
        {.what = "the sandbox of WebKit's D-Bus proxy: no pid socket",
         .argv = {kBwrap, "--args", "30", "--", "/usr/bin/xdg-dbus-proxy", "--args=28"},
         .expected = Argv{kGuard, "--", kBwrap, "--args", "30", "--", "/usr/bin/xdg-dbus-proxy",
                          "--args=28"}},
        {.what = "bubblewrap by name, found on the PATH as GIO finds it",
         .argv = {"bwrap", "--args", "30", "--", "/usr/bin/xdg-dbus-proxy", "--args=28"},
         .expected = Argv{kGuard, "--", kBwrap, "--args", "30", "--", "/usr/bin/xdg-dbus-proxy",
                          "--args=28"}},
        {.what = "... and not found: GIO's own failure",
         .argv = {"bwrap", "--args", "30", "--", "/usr/bin/xdg-dbus-proxy", "--args=28"},
         .findProgram = findNothing,
         .expected = std::nullopt},
        {.what = "the network process outside the sandbox (2.50)",
         .argv = {kNetwork, "2", "14", "16"},
         .expected = Argv{kGuard, "--connection", "14", "--pid-socket", "16", "--", kNetwork, "2",
                          "14", "16"}},
        {.what = "... (2.52: WebKit knows its pid from GIO)",
         .argv = {kNetwork, "2", "14"},
         .expected = std::nullopt},
        {.what = "a last descriptor that is no socket, in the sandbox",
         .argv = {kBwrap, "--args", "27", "--", kWeb, "4", "15", "19"},
         .isPacketSocket = noSocket,
         .expected = Argv{kGuard, "--", kBwrap, "--args", "27", "--", kWeb, "4", "15", "19"}},
        {.what = "... and outside",
         .argv = {kNetwork, "2", "14", "16"},
         .isPacketSocket = noSocket,
         .expected = std::nullopt},
        {.what = "a WebKit process with other arguments",
         .argv = {kWeb, "4", "15", "19", "--configure-jsc-for-testing"},
         .expected = std::nullopt},
        {.what = "... or not descriptors",
         .argv = {kWeb, "4", "15", "x19"},
         .expected = std::nullopt},
        {.what = "another program",
         .argv = {"/usr/bin/xdg-open", "https://example.org/"},
         .expected = std::nullopt},
        {.what = "bubblewrap without a command",
         .argv = {kBwrap, "--version"},
         .expected = std::nullopt},
        {.what = "nothing", .argv = {}, .expected = std::nullopt},
        // Another library's sandbox (an image loader's, say) fails as it would.
        {.what = "bubblewrap started by another library",
         .argv = {kBwrap, "--args", "27", "--", "/usr/libexec/glycin-loaders/glycin-svg"},
         .caller = "/usr/lib/x86_64-linux-gnu/libglycin-1.so.0",
         .expected = std::nullopt},
        {.what = "... by GIO itself",
         .argv = {kBwrap, "--args", "27", "--", kWeb, "4", "15"},
         .caller = "/usr/lib/x86_64-linux-gnu/libgio-2.0.so.0",
         .expected = std::nullopt},
        {.what = "... by a caller not found",
         .argv = {kBwrap, "--", kWeb, "4", "15"},
         .caller = "",
         .expected = std::nullopt},
    };
    for (const auto& c : cases) {
        const LaunchLookups lookups{c.isPacketSocket, c.findProgram};
        EXPECT_EQ(guardedLaunch(c.argv, c.caller, kGuard, lookups), c.expected) << c.what;
    }
}

TEST(LaunchGuard, KnowsWebKitsLibrariesByTheirFiles) {
    const std::pair<const char*, bool> cases[] = {
        {"/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0", true},
        {"/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0.19.6", true},
        {"/usr/lib/x86_64-linux-gnu/libwebkitgtk-6.0.so.4", true},
        {"/usr/lib/x86_64-linux-gnu/libWPEWebKit-2.0.so.1", true},
        {"libwebkit2gtk-4.1.so.0", true},
        {"/usr/lib/x86_64-linux-gnu/libjavascriptcoregtk-4.1.so.0", false},
        {"/usr/lib/x86_64-linux-gnu/libgio-2.0.so.0", false},
        {"/opt/libwebkit2gtk-4.1.so.0/libgio-2.0.so.0", false},
        {"/usr/lib/quovan-hub/quovan-hub-desktop.so", false},
        {"", false},
    };
    for (const auto& [path, webKit] : cases) EXPECT_EQ(isWebKitLibrary(path), webKit) << path;
}

// Stand for the numbers of the pid socket and of the process's connection in a command.
const std::string kPidSocket = "{pid-socket}";
const std::string kConnection = "{connection}";

// How WebKit hands the process its sockets, and what the guard is told of them.
enum class Handshake {
    pidSocketOnly,  // a pid socket, and no connection named to the guard
    pidSocket,      // 2.50: a pid socket beside the connection
    connection,     // 2.52: the credentials come first on the connection
};

std::string nameOf(Handshake handshake) {
    switch (handshake) {
        case Handshake::pidSocketOnly:
            return "pid socket, no connection named";
        case Handshake::pidSocket:
            return "pid socket and connection";
        case Handshake::connection:
            return "credentials on the connection";
    }
    return "";
}

constexpr Handshake kHandshakes[] = {Handshake::pidSocketOnly, Handshake::pidSocket,
                                     Handshake::connection};

// The guard started as WebKit starts bubblewrap, with the process's sockets: their other ends,
// with the sender's credentials on every message, stay here. `extraDescriptor` is passed on too.
class GuardRun {
  public:
    explicit GuardRun(const Argv& command, Handshake handshake = Handshake::pidSocketOnly,
                      int extraDescriptor = -1) {
        int pidClient = -1;
        int connectionClient = -1;
        if (!makePair(pidServer_, pidClient)) return;
        if (handshake == Handshake::pidSocket && !makePair(connectionServer_, connectionClient)) {
            return;
        }
        if (handshake == Handshake::connection) {
            connectionServer_ = pidServer_;
            connectionClient = pidClient;
        }
        Argv argv{QUOVAN_LAUNCH_GUARD};
        if (connectionClient >= 0)
            argv.insert(argv.end(), {"--connection", std::to_string(connectionClient)});
        argv.insert(argv.end(), {"--pid-socket", std::to_string(pidClient), "--"});
        for (const auto& arg : command) {
            argv.push_back(arg == kPidSocket    ? std::to_string(pidClient)
                           : arg == kConnection ? std::to_string(connectionClient)
                                                : arg);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const int fd : {pidClient, connectionClient, extraDescriptor}) {
                if (fd >= 0) ::fcntl(fd, F_SETFD, 0);
            }
            std::vector<char*> raw;
            for (auto& arg : argv) raw.push_back(arg.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(pidClient);
        if (connectionClient != pidClient) ::close(connectionClient);
    }
    ~GuardRun() {
        closePidSocket();
        closeConnection();
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // The sender's pid of the next message on the pid socket, if one comes.
    std::optional<pid_t> nextSender() {
        pollfd in{pidServer_, POLLIN, 0};
        if (::poll(&in, 1, 20'000) != 1) return std::nullopt;
        char byte = 0;
        iovec iov{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(pidServer_, &message, 0) != 1) return std::nullopt;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                return credentials.pid;
            }
        }
        return std::nullopt;
    }

    // Whether the connection reads as ended: what is left in it read and dropped, as WebKit drops
    // a message too short to be one, then the end.
    bool connectionEnds() {
        while (true) {
            pollfd in{connectionServer_, POLLIN, 0};
            if (::poll(&in, 1, 20'000) != 1) return false;
            char buffer[64];
            const ssize_t read = ::recv(connectionServer_, buffer, sizeof buffer, 0);
            if (read <= 0) return read == 0;
        }
    }

    // As WebKit 2.50 does once it has read the pid (in 2.52 the socket is the connection, kept).
    void closePidSocket() {
        if (pidServer_ >= 0 && pidServer_ != connectionServer_) ::close(pidServer_);
        if (pidServer_ != connectionServer_) pidServer_ = -1;
    }

    // As WebKit does once it has found the connection closed.
    void closeConnection() {
        if (connectionServer_ >= 0) ::close(connectionServer_);
        if (pidServer_ == connectionServer_) pidServer_ = -1;
        connectionServer_ = -1;
    }

    bool running() { return !status_ && !finished(0ms); }

    // The guard's exit status, once it has ended.
    std::optional<int> exitStatus(std::chrono::milliseconds limit) {
        if (!status_) finished(limit);
        return status_;
    }

  private:
    static bool makePair(int& server, int& client) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
        server = pair[0];
        client = pair[1];
        const int on = 1;
        ::setsockopt(server, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        return true;
    }

    bool finished(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return true;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    int pidServer_ = -1;
    int connectionServer_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

TEST(LaunchGuard, SpeaksForACommandThatEndsBeforeItsMessageAndAlwaysSucceeds) {
    const Argv commands[] = {
        {"/bin/sh", "-c", "kill -KILL $$"},
        {"/bin/false"},
        {"/nonexistent/program"},
        // What a killed bubblewrap leaves behind: a process that would hold the sockets on.
        {"/bin/sh", "-c", "sleep 60 & kill -KILL $$"},
    };
    for (const Handshake handshake : kHandshakes) {
        for (const auto& command : commands) {
            SCOPED_TRACE(nameOf(handshake) + ": " + command.back());
            GuardRun guard(command, handshake);
            ASSERT_GT(guard.pid(), 0);
            // The message comes from the guard, which is still there when it is read.
            EXPECT_EQ(guard.nextSender(), guard.pid());
            EXPECT_TRUE(guard.running());
            guard.closePidSocket();
            if (handshake != Handshake::pidSocketOnly) {
                // WebKit took the guard for the process, and may end it by that pid until it has
                // found the connection closed: the pid stays the guard's until then.
                EXPECT_TRUE(guard.connectionEnds());
                EXPECT_EQ(guard.exitStatus(1s), std::nullopt) << "gone while WebKit holds its pid";
                guard.closeConnection();
            }
            // Then the guard goes, and says all went well.
            EXPECT_EQ(guard.exitStatus(20s), 0);
        }
    }
}

TEST(LaunchGuard, LeavesTheCommandsOwnMessageFirst) {
    // The command sends its message itself and ends, as a process that started well and died
    // later does.
    const std::string send =
        "import socket, sys; socket.socket(fileno=int(sys.argv[1])).send(b'\\0')";
    for (const Handshake handshake : kHandshakes) {
        SCOPED_TRACE(nameOf(handshake));
        GuardRun guard({"/usr/bin/python3", "-c", send, kPidSocket}, handshake);
        ASSERT_GT(guard.pid(), 0);
        const auto first = guard.nextSender();
        ASSERT_TRUE(first.has_value());
        EXPECT_NE(*first, guard.pid());
        // The guard's own message may follow; nobody reads it as the pid.
        guard.closePidSocket();
        if (handshake != Handshake::pidSocketOnly) {
            EXPECT_TRUE(guard.connectionEnds());
            guard.closeConnection();
        }
        EXPECT_EQ(guard.exitStatus(20s), 0);
    }
}

TEST(LaunchGuard, LeavesTheProcessesConnectionClosedOnceTheCommandHasEnded) {
    // A pipe stands for a descriptor of the process that WebKit watches (with no handshake named
    // to the guard): once the process has died, WebKit must see it closed, while the guard is
    // still waiting for its message to be read.
    const Argv commands[] = {
        {"/bin/true"},
        // What a killed bubblewrap leaves behind: a process that would hold the connection on.
        {"/bin/sh", "-c", "sleep 60 & kill -KILL $$"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        int connection[2];
        ASSERT_EQ(::pipe2(connection, O_CLOEXEC), 0);
        GuardRun guard(command, Handshake::pidSocketOnly, connection[1]);
        ::close(connection[1]);
        pollfd end{connection[0], POLLIN, 0};
        ASSERT_EQ(::poll(&end, 1, 20'000), 1) << "the connection is still open";
        char byte = 0;
        EXPECT_EQ(::read(connection[0], &byte, 1), 0);
        EXPECT_TRUE(guard.running());
        ::close(connection[0]);
    }
}

// Whether the process is still there: a zombie has ended, and one left to an init that reaps
// slowly may stay one a while.
bool stillRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z' &&
           line[end + 2] != 'X';
}

TEST(LaunchGuard, EndsWhatItRunsWhenTheAppGoes) {
    // A command that outlives its parent, with a process of its own below it that does too, as a
    // bubblewrap and its sandbox can: they must go with the app all the same, however it ends,
    // so that a page that loops for ever does not go on using a core.
    const test::TempDir dir;
    const std::string pids = (dir.path() / "pids").string();
    const std::string command =
        "sleep 300 & echo $! >> " + pids + "; echo $$ >> " + pids + "; wait";
    // The app: a shell that starts the guard and stays.
    const pid_t app = ::fork();
    if (app == 0) {
        ::execl("/bin/sh", "sh", "-c", "\"$@\" & wait", "sh", QUOVAN_LAUNCH_GUARD, "--", "/bin/sh",
                "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(app, 0);
    std::vector<pid_t> started;
    for (int tries = 0; tries < 500 && started.size() < 2; ++tries) {
        std::this_thread::sleep_for(20ms);
        started.clear();
        std::ifstream list(pids);
        for (pid_t pid = 0; list >> pid;) started.push_back(pid);
    }
    ASSERT_EQ(started.size(), 2u) << "the command did not start";

    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    for (int tries = 0; tries < 250; ++tries) {
        if (!stillRunning(started[0]) && !stillRunning(started[1])) break;
        std::this_thread::sleep_for(20ms);
    }
    for (const pid_t pid : started) {
        EXPECT_FALSE(stillRunning(pid)) << pid << " outlived the app";
        ::kill(pid, SIGKILL);
    }
}

}  // namespace
}  // namespace quovan::gtk
