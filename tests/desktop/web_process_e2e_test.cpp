// The page's web process from outside: it runs confined in WebKit's sandbox, and when it dies the
// app brings the hub back, even when it dies as it starts. The real app on the local hub, under
// scripts/with-display.sh.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_support.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

// One unread poll is 5 seconds; allow for the page's own refresh and a slow machine.
constexpr auto kOnePoll = 7s;

std::string mountNamespaceOf(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error).string();
}

class WebProcessTest : public HubTest {
  protected:
    bool waitForLoads(int loads) {
        return waitUntil([&] { return hub.eventCount("loaded") >= loads; }, 30s);
    }
    bool waitForTitle(AppRun& app, const std::string& title) {
        return waitUntil([&] { return statusItemProperty(app.process().pid(), "Title") == title; },
                         kOnePoll);
    }
};

TEST_F(WebProcessTest, ThePageRunsConfinedAndSeesNothingOfTheHome) {
    // Something private in the home folder, where the app itself can read it.
    fs::create_directories(home);
    const fs::path secret = home / "private-notes.txt";
    std::ofstream(secret) << "not for pages\n";

    AppRun app(home, hub);
    ASSERT_TRUE(waitForLoads(1)) << "the hub page never loaded";
    std::set<pid_t> pages;
    ASSERT_TRUE(
        waitUntil([&] { return !(pages = webProcessesOf(app.process().pid())).empty(); }, 10s));

    const std::string appNamespace = mountNamespaceOf(app.process().pid());
    ASSERT_FALSE(appNamespace.empty());
    ASSERT_TRUE(fs::exists(secret));
    for (const pid_t page : pages) {
        SCOPED_TRACE("web process " + std::to_string(page));
        const fs::path root = "/proc/" + std::to_string(page) + "/root";
        EXPECT_NE(mountNamespaceOf(page), appNamespace);
        // Its root is readable from here (so the next check means something), it holds the
        // system's libraries, and the home folder's file is not in it.
        EXPECT_TRUE(fs::exists(root / "usr/lib"));
        EXPECT_FALSE(fs::exists(root / secret.relative_path()));
    }

    // And the page still works: its count reaches the status item.
    hub.setUnread("3");
    EXPECT_TRUE(waitForTitle(app, "Quovan Hub 3"));
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(WebProcessTest, AKilledWebProcessBringsTheHubBackUntilItDiesThreeTimesInAMinute) {
    AppRun app(home, hub);
    ASSERT_TRUE(waitForLoads(1)) << "the hub page never loaded";
    hub.setUnread("5");
    ASSERT_TRUE(waitForTitle(app, "Quovan Hub 5"));

    // Kills the page's process; answers whether there was one to kill.
    const auto killPage = [&] {
        std::set<pid_t> pages;
        if (!waitUntil([&] { return !(pages = webProcessesOf(app.process().pid())).empty(); },
                       10s)) {
            return false;
        }
        for (const pid_t page : pages) ::kill(page, SIGKILL);
        // Gone, so that the next look finds only processes started after this.
        return waitUntil(
            [&] {
                for (const pid_t page : webProcessesOf(app.process().pid())) {
                    if (pages.count(page) != 0) return false;
                }
                return true;
            },
            10s);
    };

    ASSERT_TRUE(killPage());
    // A count the dead page never saw: only a page loaded anew can report it.
    hub.setUnread("8");
    ASSERT_TRUE(waitForLoads(2)) << "the hub was not loaded again";
    EXPECT_TRUE(waitForTitle(app, "Quovan Hub 8"));

    // Two more deaths within the minute are each recovered...
    for (int loads = 3; loads <= 4; ++loads) {
        SCOPED_TRACE("death " + std::to_string(loads - 1));
        ASSERT_TRUE(killPage());
        ASSERT_TRUE(waitForLoads(loads)) << "the hub was not loaded again";
    }
    // ...the fourth is not: the view stays blank rather than loop. One poll and more is long
    // enough for a reload to have reached the hub.
    ASSERT_TRUE(killPage());
    std::this_thread::sleep_for(kOnePoll);
    EXPECT_EQ(hub.eventCount("loaded"), 4);
    EXPECT_TRUE(webProcessesOf(app.process().pid()).empty());
    EXPECT_EQ(app.quit(), 0);
}

// Which of the app's processes die the moment they appear.
enum class Victim {
    webProcess,       // the page's WebKitWebProcess
    pageSandbox,      // the bubblewrap that starts it
    pageSandboxLate,  // the same once it has made the sandbox, so that the sandbox outlives it
    everySandbox,     // every bubblewrap: the page's and that of WebKit's D-Bus proxy
    networkProcess,   // WebKit's network process (outside the sandbox)
};

// Kills the first `times` processes of the app that `victim` names, each the moment it is seen,
// on a thread of its own: before the process has told WebKit its pid, as a look here is far
// quicker than a start (without the launch guard each such kill ends the app).
class StartKiller {
  public:
    StartKiller(pid_t app, Victim victim, int times)
        : thread_([this, app, victim, times] { run(app, victim, times); }) {}
    ~StartKiller() {
        stop_ = true;
        thread_.join();
    }
    StartKiller(const StartKiller&) = delete;
    StartKiller& operator=(const StartKiller&) = delete;
    int killed() const { return killed_; }

  private:
    struct Process {
        pid_t pid;
        std::string name;
        pid_t parent;
        std::string parentName;
    };

    static std::string nameOf(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(in, name);
        return name;
    }

    static bool startsAPage(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        const std::string line((std::istreambuf_iterator<char>(in)), {});
        return line.find("/WebKitWebProcess") != std::string::npos;
    }

    // The app's descendants, from each process's list of children (much quicker than all of
    // /proc).
    static std::vector<Process> descendantsOf(pid_t app) {
        std::vector<Process> out;
        std::vector<std::pair<pid_t, std::string>> parents{{app, nameOf(app)}};
        while (!parents.empty()) {
            const auto [parent, parentName] = parents.back();
            parents.pop_back();
            std::error_code error;
            fs::directory_iterator tasks("/proc/" + std::to_string(parent) + "/task", error);
            for (; !error && tasks != fs::directory_iterator(); tasks.increment(error)) {
                std::ifstream children(tasks->path() / "children");
                for (pid_t child = 0; children >> child;) {
                    out.push_back({child, nameOf(child), parent, parentName});
                    parents.emplace_back(child, out.back().name);
                }
            }
        }
        return out;
    }

    static bool picked(const Process& p, const std::vector<Process>& all, Victim victim) {
        // The outer bubblewrap: the one in the sandbox is its child.
        const bool sandbox = p.name == "bwrap" && p.parentName != "bwrap";
        const auto hasChild = [&] {
            return std::any_of(all.begin(), all.end(),
                               [&](const Process& other) { return other.parent == p.pid; });
        };
        switch (victim) {
            case Victim::webProcess:
                return p.name == std::string("WebKitWebProcess").substr(0, 15);
            case Victim::pageSandbox:
                return sandbox && startsAPage(p.pid);
            case Victim::pageSandboxLate:
                return sandbox && startsAPage(p.pid) && hasChild();
            case Victim::everySandbox:
                return sandbox;
            case Victim::networkProcess:
                return p.name == std::string("WebKitNetworkProcess").substr(0, 15);
        }
        return false;
    }

    void run(pid_t app, Victim victim, int times) {
        std::set<pid_t> done;
        while (!stop_ && killed_ < times) {
            const auto all = descendantsOf(app);
            for (const auto& p : all) {
                if (killed_ >= times || done.count(p.pid) != 0 || !picked(p, all, victim)) continue;
                ::kill(p.pid, SIGKILL);
                done.insert(p.pid);
                ++killed_;
            }
            std::this_thread::sleep_for(200us);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> killed_{0};
    std::thread thread_;
};

struct StartDeaths {
    const char* name;
    Victim victim;
    int kills;
    bool hubComesBack;  // the reload guard allows 3 reloads a minute; WebKit restarts its network
                        // process by itself
};

// Test names say the case, not its bytes.
void PrintTo(const StartDeaths& c, std::ostream* out) {
    *out << c.name;
}

class WebProcessStartTest : public WebProcessTest,
                            public ::testing::WithParamInterface<StartDeaths> {};

TEST_P(WebProcessStartTest, ADeathAtTheStartCostsThePageNotTheApp) {
    const StartDeaths& c = GetParam();
    AppRun app(home, hub);
    hub.setUnread("4");
    {
        StartKiller killer(app.process().pid(), c.victim, c.kills);
        ASSERT_TRUE(
            waitUntil([&] { return killer.killed() == c.kills || !app.process().running(); }, 120s))
            << killer.killed() << " of " << c.kills << " processes were killed";
    }
    ASSERT_TRUE(app.process().running()) << "the app ended:\n" << readFile(app.output());

    if (c.hubComesBack) {
        // Each death was a crash of the page to the app (or of the network process to WebKit), and
        // the last start went through.
        ASSERT_TRUE(waitForLoads(1)) << "the hub was not loaded again";
        EXPECT_TRUE(waitForTitle(app, "Quovan Hub 4"));
    } else {
        // Past the reload guard the view stays blank, and the app goes on.
        std::this_thread::sleep_for(kOnePoll);
        EXPECT_EQ(hub.eventCount("loaded"), 0);
        EXPECT_TRUE(webProcessesOf(app.process().pid()).empty());
        EXPECT_EQ(statusItemProperty(app.process().pid(), "Title"), "Quovan Hub");
    }
    EXPECT_EQ(app.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kills, WebProcessStartTest,
    ::testing::Values(StartDeaths{"WebProcessThreeTimes", Victim::webProcess, 3, true},
                      StartDeaths{"PageSandboxThreeTimes", Victim::pageSandbox, 3, true},
                      StartDeaths{"PageSandboxLateThreeTimes", Victim::pageSandboxLate, 3, true},
                      StartDeaths{"EverySandboxThreeTimes", Victim::everySandbox, 3, true},
                      StartDeaths{"NetworkProcessThreeTimes", Victim::networkProcess, 3, true},
                      StartDeaths{"WebProcessFourTimes", Victim::webProcess, 4, false}),
    [](const ::testing::TestParamInfo<StartDeaths>& info) { return info.param.name; });

}  // namespace
}  // namespace quovan::test::desktop
