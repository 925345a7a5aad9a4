// The script runner: the allow-list in this process (against a home folder made for the run), and
// the runner itself through the real executable.

#include "launch/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRefused =
    "Quovan Hub runs only the hub's own scripts (~/.local/share/quovan-hub, "
    "~/.config/quovan-hub/reminders)\n";

// One home folder for the whole process: the runner reads `home` once.
struct Home : ::testing::Environment {
    void SetUp() override {
        dir = std::make_unique<test::TempDir>();
        path = fs::canonical(dir->path());
        ::setenv("HOME", path.c_str(), 1);
        share = path / ".local/share/quovan-hub";
        reminders = path / ".config/quovan-hub/reminders";
        const auto script = [](const fs::path& p, const std::string& body) {
            test::writeFile(p, body);
        };
        script(share / "ok.sh", "echo ok\n");
        script(share / "sub/inner.sh", "");
        script(share / "~/tilde.sh", "");
        script(reminders / "remind.sh", "");
        script(path / "outside.sh", "");
        script(path / ".local/share/quovan-hub-other/x.sh", "");
        script(path / ".local/share/quovan-hub-web/x.sh", "");  // the web data's own folder
        fs::create_directories(path / "elsewhere");
        fs::create_symlink(path / "outside.sh", share / "out-link");
        fs::create_symlink("../../../outside.sh", share / "rel-out-link");
        fs::create_symlink(share / "ok.sh", path / "elsewhere/in-link");
        fs::create_directory_symlink(share, path / "elsewhere/folder-link");
        fs::create_symlink("loop", share / "loop");
        fs::create_symlink(share / "gone.sh", share / "dangling");
    }
    void TearDown() override { dir.reset(); }

    std::unique_ptr<test::TempDir> dir;
    static inline fs::path path, share, reminders;
};
[[maybe_unused]] const auto* const kHome = ::testing::AddGlobalTestEnvironment(new Home);

// Runs in `cwd` and comes back.
class InFolder {
  public:
    explicit InFolder(const fs::path& cwd) : previous_(fs::current_path()) {
        fs::current_path(cwd);
    }
    ~InFolder() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

struct RunnableCase {
    std::vector<std::string> line;
    bool allowed;
    std::string cwd = "";  // relative to home; empty: home itself
};

TEST(Runnable, AllowsOnlyTheHubsOwnScripts) {
    const std::string s = Home::share.string();
    const std::string r = Home::reminders.string();
    const std::string h = Home::path.string();
    const std::string sh = "/bin/sh", caf = "/usr/bin/caffeinate";
    const std::vector<RunnableCase> cases = {
        // The interpreter: an absolute path whose last component is allowed, nothing else.
        {{sh, s + "/ok.sh"}, true},
        {{"/bin/bash", s + "/ok.sh"}, true},
        {{"/usr/local/bin/zsh", r + "/remind.sh"}, true},
        {{"/opt/anything/here/node", s + "/ok.sh"}, true},
        {{"/usr/bin/node/", s + "/ok.sh"}, true},
        {{"node", s + "/ok.sh"}, false},
        {{"bin/sh", s + "/ok.sh"}, false},
        {{"/usr/bin/env", "node", s + "/ok.sh"}, false},
        {{"/usr/bin/python3", s + "/ok.sh"}, false},
        {{"/usr/bin/Node", s + "/ok.sh"}, false},
        {{"/usr/bin/nodejs", s + "/ok.sh"}, false},
        {{}, false},
        {{sh}, false},
        // Only the first argument is the script; the rest go through untested.
        {{sh, s + "/ok.sh", "/etc/passwd", "../../x"}, true},
        {{sh, "-c", s + "/ok.sh"}, false},
        {{sh, "/etc/passwd", s + "/ok.sh"}, false},
        // The script must exist strictly inside one of the two folders.
        {{sh, s + "/missing.sh"}, false},
        {{sh, s}, false},
        {{sh, s + "/"}, false},
        {{sh, r}, false},
        {{sh, s + "/sub"}, true},
        {{sh, s + "/sub/"}, true},
        {{sh, s + "/sub/inner.sh"}, true},
        {{sh, h + "/outside.sh"}, false},
        {{sh, h + "/.local/share/quovan-hub-other/x.sh"}, false},
        {{sh, h + "/.local/share/quovan-hub-web/x.sh"}, false},
        {{sh, h + "/.config/quovan-hub/remind.sh"}, false},
        {{sh, "/etc/passwd"}, false},
        // Links count where they lead.
        {{sh, s + "/out-link"}, false},
        {{sh, s + "/rel-out-link"}, false},
        {{sh, h + "/elsewhere/in-link"}, true},
        {{sh, h + "/elsewhere/folder-link/ok.sh"}, true},
        {{sh, s + "/loop"}, false},
        {{sh, s + "/dangling"}, false},
        // "." and ".." are resolved before the folder test.
        {{sh, s + "/../../../outside.sh"}, false},
        {{sh, s + "/../quovan-hub/ok.sh"}, true},
        {{sh, s + "/sub/../ok.sh"}, true},
        {{sh, s + "/./ok.sh"}, true},
        {{sh, s + "/sub/../../quovan-hub-other/x.sh"}, false},
        // Relative paths are taken against the working directory; "~" is not expanded.
        {{sh, "ok.sh"}, true, ".local/share/quovan-hub"},
        {{sh, "./sub/inner.sh"}, true, ".local/share/quovan-hub"},
        {{sh, "quovan-hub/ok.sh"}, true, ".local/share"},
        {{sh, "../ok.sh"}, true, ".local/share/quovan-hub/sub"},
        {{sh, "../../quovan-hub/ok.sh"}, true, ".local/share/quovan-hub/sub"},
        {{sh, "../../../outside.sh"}, false, ".local/share/quovan-hub"},
        {{sh, "ok.sh"}, false},
        {{sh, "~/.local/share/quovan-hub/ok.sh"}, false},
        {{sh, "~/tilde.sh"}, true, ".local/share/quovan-hub"},
        {{sh, ".local/share/quovan-hub/ok.sh"}, true},
        // caffeinate wraps only with "-i", and what it wraps must pass by itself.
        {{caf, "-i", sh, s + "/ok.sh"}, true},
        {{"/somewhere/caffeinate", "-i", "/bin/zsh", r + "/remind.sh", "x"}, true},
        {{caf, "-i", caf, "-i", sh, s + "/ok.sh"}, true},
        {{caf, "-i", caf, "-i", caf, "-i", "/usr/bin/node", s + "/ok.sh"}, true},
        {{caf, sh, s + "/ok.sh"}, false},
        {{caf, "-d", sh, s + "/ok.sh"}, false},
        {{caf, "-di", sh, s + "/ok.sh"}, false},
        {{caf, "-I", sh, s + "/ok.sh"}, false},
        {{caf, "-i"}, false},
        {{caf}, false},
        {{caf, "-i", "-i", sh, s + "/ok.sh"}, false},
        {{caf, "-i", caf, sh, s + "/ok.sh"}, false},
        {{caf, "-i", sh, h + "/outside.sh"}, false},
        {{caf, "-i", "sh", s + "/ok.sh"}, false},
        {{caf, "-i", "/usr/bin/env", sh, s + "/ok.sh"}, false},
        {{"caffeinate", "-i", sh, s + "/ok.sh"}, false},
        {{caf, "-i", caf, "-i"}, false},
        {{sh, caf}, false},
    };
    for (const auto& c : cases) {
        InFolder in(Home::path / c.cwd);
        EXPECT_EQ(runnable(c.line), c.allowed)
            << ::testing::PrintToString(c.line) << " in " << c.cwd;
    }
}

// The runner through the real executable, with the same home.

test::Outcome runExe(const std::vector<std::string>& line, const test::RunOptions& options = {}) {
    std::vector<std::string> args{"--run"};
    args.insert(args.end(), line.begin(), line.end());
    return test::run(QUOVAN_EXE, args, options);
}

std::string script(const std::string& name, const std::string& body) {
    const auto path = Home::share / name;
    test::writeFile(path, body);
    return path.string();
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitized runner takes a large part of a second to start; every 15th status still covers 0,
// 255 and the range between.
constexpr int kStatusStride = 15;
#else
constexpr int kStatusStride = 1;
#endif

TEST(Runner, PassesEveryExitStatusThrough) {
    // One shell starts all the runners: much cheaper than forking this test program each time.
    const auto exits = script("exit.sh", "exit \"$1\"\n");
    const std::string loop =
        "i=0; while [ $i -le 255 ]; do \"$0\" --run /bin/sh \"$1\" $i; echo $?; "
        "i=$((i+$2)); done";
    auto o = test::run("/bin/sh", {"-c", loop, QUOVAN_EXE, exits, std::to_string(kStatusStride)});
    std::string expected;
    for (int status = 0; status <= 255; status += kStatusStride) {
        expected += std::to_string(status) + "\n";
    }
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, "");
}

TEST(Runner, ExitsWith128PlusTheSignalThatEndedTheChild) {
    const auto kills = script("kill.sh", "kill -\"$1\" $$\nsleep 5\n");
    for (const int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM}) {
        auto o = runExe({"/bin/sh", kills, std::to_string(sig)});
        EXPECT_EQ(o.status, 128 + sig) << sig;
        EXPECT_EQ(o.err, "") << sig;
    }
}

TEST(Runner, ChildSharesStreamsEnvironmentAndFolderAndGetsItsArgumentsAsWritten) {
    const auto body =
        "echo \"0=$0\"; for a; do echo \"arg=$a\"; done; echo \"dir=$(pwd -P)\"\n"
        "echo \"env=$QUOVAN_PROBE\"; read line; echo \"in=$line\"; echo oops >&2\n";
    script("show.sh", body);
    const auto link = (Home::path / "elsewhere/show-link").string();
    fs::create_symlink(Home::share / "show.sh", link);
    auto o =
        runExe({"/bin/sh", "../elsewhere/show-link", "a b", "", "-psnx", "../../etc"},
               {.env = {{"QUOVAN_PROBE", "42"}}, .cwd = Home::path / ".local", .input = "typed\n"});
    // From .local, "../elsewhere/show-link" is home/elsewhere/show-link: a link into the folder.
    // The dispatcher drops "-psn" arguments wherever they stand, also the script's.
    EXPECT_EQ(o.out, "0=../elsewhere/show-link\narg=a b\narg=\narg=../../etc\ndir=" +
                         (Home::path / ".local").string() + "\nenv=42\nin=typed\n");
    EXPECT_EQ(o.err, "oops\n");
    EXPECT_EQ(o.status, 0);
}

TEST(Runner, ASubfolderPassesAndTheInterpretersOwnFailureComesBack) {
    auto o = runExe({"/bin/bash", (Home::share / "sub").string()});
    EXPECT_EQ(o.status, 126);
    EXPECT_NE(o.err.find("Is a directory"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("Quovan Hub"), std::string::npos) << o.err;
}

TEST(Runner, AcceptsScriptsUnderAHomeReachedThroughALink) {
    test::TempDir other;
    const auto linkedHome = other.path() / "home-link";
    fs::create_directory_symlink(Home::path, linkedHome);
    const auto viaLink = (linkedHome / ".local/share/quovan-hub/ok.sh").string();
    const auto direct = (Home::share / "ok.sh").string();
    for (const auto& home : {linkedHome, Home::path}) {
        for (const auto& script : {viaLink, direct}) {
            auto o = runExe({"/bin/sh", script}, {.env = {{"HOME", home.string()}}});
            EXPECT_EQ(o.out, "ok\n") << home << " " << script;
            EXPECT_EQ(o.status, 0);
        }
        auto o = runExe({"/bin/sh", (linkedHome / "outside.sh").string()},
                        {.env = {{"HOME", home.string()}}});
        EXPECT_EQ(o.status, 64);
    }
}

TEST(Runner, RefusesWithOneMessage) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"/bin/sh", (Home::path / "outside.sh").string()},
        {"sh", (Home::share / "ok.sh").string()},
    };
    for (const auto& line : refused) {
        auto o = runExe(line);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, kRefused);
        EXPECT_EQ(o.status, 64);
    }
}

TEST(Runner, ReportsAChildThatCannotStart) {
    const auto ok = (Home::share / "ok.sh").string();
    test::TempDir bin;
    const auto notExecutable = bin.path() / "bash";
    test::writeFile(notExecutable, "#!/bin/sh\n");
    fs::create_directories(bin.path() / "node");
    const std::pair<std::string, std::string> cases[] = {
        {"/nowhere/node", "No such file or directory"},
        {notExecutable.string(), "Permission denied"},
        {(bin.path() / "node").string(), "Permission denied"},
        {"/etc/passwd/sh", "Not a directory"},
    };
    for (const auto& [program, description] : cases) {
        auto o = runExe({"/usr/bin/caffeinate", "-i", program, ok});
        // caffeinate itself is the child, and it is not on this system.
        EXPECT_EQ(o.err,
                  "Quovan Hub could not start /usr/bin/caffeinate: No such file or directory\n");
        EXPECT_EQ(o.status, 70);
        o = runExe({program, ok});
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "Quovan Hub could not start " + program + ": " + description + "\n");
        EXPECT_EQ(o.status, 70);
    }
}

// A runner started in a process group of its own, so that whatever it leaves behind can be found.
class Started {
  public:
    explicit Started(const std::vector<std::string>& line, bool ignoreSignals = false) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args{QUOVAN_EXE, "--run"};
        args.insert(args.end(), line.begin(), line.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(pipeFds[1], 1);
            for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
                ::signal(sig, ignoreSignals ? SIG_IGN : SIG_DFL);
            }
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);  // also here, so that the group exists whichever runs first
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~Started() {
        ::kill(-pid_, SIGKILL);
        if (!ended_) ::waitpid(pid_, nullptr, 0);
        while (::waitpid(-pid_, nullptr, WNOHANG) > 0) {
        }
        ::close(out_);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return pid_; }

    // The next line the child prints, or nothing within the timeout.
    std::optional<std::string> line(std::chrono::milliseconds timeout = 5s) {
        std::string text;
        char c;
        while (true) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
            if (::read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return text;
            text += c;
        }
    }

    // The runner's exit status (128 + signal when a signal ended it), or nothing within timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(200us);
        }
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Whether a process of the runner's group still runs. Needs this process to be the subreaper,
    // so that a child the runner left behind becomes ours.
    bool leftSomethingRunning() {
        for (;;) {
            const pid_t found = ::waitpid(-pid_, nullptr, WNOHANG);
            if (found > 0) continue;  // an orphan that had ended
            return found == 0;
        }
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
};

class RunnerSignals : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
};

TEST_F(RunnerSignals, EachForwardedSignalReachesTheChild) {
    const auto waits = script("wait.sh", "echo ready\nexec sleep 10\n");
    for (const bool ignored : {false, true}) {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
            // Started with the signals ignored, the runner must still forward them, and the
            // child must still die of them.
            Started runner({"/bin/sh", waits}, ignored);
            ASSERT_EQ(runner.line(), "ready");
            ::kill(runner.pid(), sig);  // to the runner alone
            EXPECT_EQ(runner.wait(), 128 + sig) << sig << (ignored ? " ignored" : "");
            EXPECT_FALSE(runner.leftSomethingRunning());
        }
    }
}

TEST_F(RunnerSignals, AChildThatHandlesTheSignalGivesItsOwnStatus) {
    const auto traps =
        script("trap.sh", "trap 'exit 7' TERM\necho ready\nwhile :; do sleep 0.01; done\n");
    Started runner({"/bin/sh", traps});
    ASSERT_EQ(runner.line(), "ready");
    ::kill(runner.pid(), SIGTERM);
    EXPECT_EQ(runner.wait(), 7);
}

TEST_F(RunnerSignals, OtherSignalsAreNotForwarded) {
    const auto waits = script("wait.sh", "echo ready\nexec sleep 10\n");
    Started runner({"/bin/sh", waits});
    ASSERT_EQ(runner.line(), "ready");
    ::kill(runner.pid(), SIGUSR1);
    EXPECT_EQ(runner.wait(), 128 + SIGUSR1);
}

TEST_F(RunnerSignals, NoEarlySignalLeavesTheChildRunningAlone) {
    // Signals land anywhere from before the runner starts to just after its child starts.
    const auto waits = script("early.sh", "exec sleep 10\n");
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 300; ++i) {
        const int sig = signals[i % 3];
        Started runner({"/bin/sh", waits});
        std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 2500));
        ::kill(runner.pid(), sig);
        const auto status = runner.wait();
        ASSERT_EQ(status, 128 + sig) << "run " << i;
        ASSERT_FALSE(runner.leftSomethingRunning()) << "run " << i;
    }
}

}  // namespace
}  // namespace quovan
