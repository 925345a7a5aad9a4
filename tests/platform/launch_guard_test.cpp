// The launch guard: which of WebKit's commands it runs (a table), and the program itself against a
// real socket pair of the kind WebKit makes for a launch.

#include "platform/gtk/guard/launch_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

bool anySocket(int) {
    return true;
}
bool noSocket(int) {
    return false;
}

TEST(LaunchGuard, GuardsWebKitsLaunchesAndNothingElse) {
    struct Case {
        const char* what;
        Argv argv;
        bool (*isPidSocket)(int);
        std::optional<Argv> expected;
    };
    const Case cases[] = {
        {"the page's process in the sandbox",
         {kBwrap, "--args", "27", "--", kWeb, "4", "15", "19"},
         anySocket,
         Argv{kGuard, "--pid-socket", "19", "--", kBwrap, "--args", "27", "--", kWeb, "4", "15",
              "19"}},
        {"the sandbox of WebKit's D-Bus proxy: no pid socket",
         {kBwrap, "--args", "30", "--", "/usr/bin/xdg-dbus-proxy", "--args=28"},
         anySocket,
         Argv{kGuard, "--", kBwrap, "--args", "30", "--", "/usr/bin/xdg-dbus-proxy", "--args=28"}},
        {"the network process, outside the sandbox",
         {kNetwork, "2", "14", "16"},
         anySocket,
         Argv{kGuard, "--pid-socket", "16", "--", kNetwork, "2", "14", "16"}},
        {"a last descriptor that is no socket, in the sandbox",
         {kBwrap, "--args", "27", "--", kWeb, "4", "15", "19"},
         noSocket,
         Argv{kGuard, "--", kBwrap, "--args", "27", "--", kWeb, "4", "15", "19"}},
        {"... and outside", {kNetwork, "2", "14", "16"}, noSocket, std::nullopt},
        {"a WebKit process with other arguments",
         {kWeb, "4", "15", "19", "--configure-jsc-for-testing"},
         anySocket,
         std::nullopt},
        {"... or not descriptors", {kWeb, "4", "15", "x19"}, anySocket, std::nullopt},
        {"another program", {"/usr/bin/xdg-open", "https://example.org/"}, anySocket, std::nullopt},
        {"bubblewrap without a command", {kBwrap, "--version"}, anySocket, std::nullopt},
        {"nothing", {}, anySocket, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(guardedLaunch(c.argv, kGuard, c.isPidSocket), c.expected) << c.what;
    }
}

// Stands for the pid socket's number in a command.
const std::string kPidSocket = "{pid-socket}";

// The guard started on one end of a pid socket, as WebKit starts bubblewrap: the other end, with
// the sender's credentials on every message, stays here. `extraDescriptor` is passed on too.
class GuardRun {
  public:
    explicit GuardRun(const Argv& command, int extraDescriptor = -1) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
        server_ = pair[0];
        const int on = 1;
        ::setsockopt(server_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        const int client = pair[1];
        Argv argv{QUOVAN_LAUNCH_GUARD, "--pid-socket", std::to_string(client), "--"};
        for (const auto& arg : command) {
            argv.push_back(arg == kPidSocket ? std::to_string(client) : arg);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::fcntl(client, F_SETFD, 0);
            if (extraDescriptor >= 0) ::fcntl(extraDescriptor, F_SETFD, 0);
            std::vector<char*> raw;
            for (auto& arg : argv) raw.push_back(arg.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(client);
    }
    ~GuardRun() {
        closeSocket();
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // The sender's pid of the next message, if one comes.
    std::optional<pid_t> nextSender() {
        pollfd in{server_, POLLIN, 0};
        if (::poll(&in, 1, 20'000) != 1) return std::nullopt;
        char byte = 0;
        iovec iov{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(server_, &message, 0) != 1) return std::nullopt;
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

    // As WebKit does once it has read the pid.
    void closeSocket() {
        if (server_ >= 0) ::close(server_);
        server_ = -1;
    }

    bool running() { return !status_ && !finished(0ms); }

    // The guard's exit status, once it has ended.
    std::optional<int> exitStatus(std::chrono::milliseconds limit) {
        if (!status_) finished(limit);
        return status_;
    }

  private:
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

    int server_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

TEST(LaunchGuard, SpeaksForACommandThatEndsBeforeItsMessageAndAlwaysSucceeds) {
    const Argv commands[] = {
        {"/bin/sh", "-c", "kill -KILL $$"},
        {"/bin/false"},
        {"/nonexistent/program"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        GuardRun guard(command);
        ASSERT_GT(guard.pid(), 0);
        // The message comes from the guard, which is still there when it is read.
        EXPECT_EQ(guard.nextSender(), guard.pid());
        EXPECT_TRUE(guard.running());
        // Read and closed: the guard goes, and says all went well.
        guard.closeSocket();
        EXPECT_EQ(guard.exitStatus(20s), 0);
    }
}

TEST(LaunchGuard, LeavesTheCommandsOwnMessageFirst) {
    // The command sends its message itself and ends, as a process that started well and died
    // later does.
    const std::string send =
        "import socket, sys; socket.socket(fileno=int(sys.argv[1])).send(b'\\0')";
    GuardRun guard({"/usr/bin/python3", "-c", send, kPidSocket});
    ASSERT_GT(guard.pid(), 0);
    const auto first = guard.nextSender();
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(*first, guard.pid());
    // The guard's own message may follow; nobody reads it.
    guard.closeSocket();
    EXPECT_EQ(guard.exitStatus(20s), 0);
}

TEST(LaunchGuard, LeavesTheProcessesConnectionClosedOnceTheCommandHasEnded) {
    // A pipe stands for the process's connection to WebKit: once the process has died, WebKit
    // must see it closed, while the guard is still waiting for its message to be read.
    const Argv commands[] = {
        {"/bin/true"},
        // What a killed bubblewrap leaves behind: a process that would hold the connection on.
        {"/bin/sh", "-c", "sleep 60 & kill -KILL $$"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        int connection[2];
        ASSERT_EQ(::pipe2(connection, O_CLOEXEC), 0);
        GuardRun guard(command, connection[1]);
        ::close(connection[1]);
        pollfd end{connection[0], POLLIN, 0};
        ASSERT_EQ(::poll(&end, 1, 20'000), 1) << "the connection is still open";
        char byte = 0;
        EXPECT_EQ(::read(connection[0], &byte, 1), 0);
        EXPECT_TRUE(guard.running());
        ::close(connection[0]);
    }
}

}  // namespace
}  // namespace quovan::gtk
