// The page's web process from outside: it runs confined in WebKit's sandbox, and when it dies the
// app brings the hub back, even when it dies as it starts. The real app on the local hub, under
// scripts/with-display.sh.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_support.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

// One unread poll is 5 seconds; allow for the page's own refresh and a slow machine.
constexpr auto kOnePoll = 7s;

using Clock = std::chrono::steady_clock;

// The reload guard's window: three reloads in any minute, then the hub stops (and is tried once
// more a minute later).
constexpr auto kGuardWindow = 60s;

// One death of the page's process as the test saw it: when it was killed, when the app's answer
// was seen, and whether that answer was a reload of the hub (or the notice that it stopped).
struct Death {
    Clock::time_point killed, seen;
    bool reloaded = false;
};

// The guard's rule over the deaths of one app, judged only where the test's own clock settles it,
// so that a slow machine never fails it: the app took each death between its kill and the moment
// its answer was seen. A death brought back while three reloads certainly fell within the minute
// before it, or one left stopped while fewer than three possibly did, breaks the rule. (The rule
// itself, to the millisecond, is the core's: ReloadGuardTest, on a fake clock.)
void expectTheGuardsRule(const std::vector<Death>& deaths) {
    for (std::size_t j = 0; j < deaths.size(); ++j) {
        int certainlyWithin = 0, possiblyWithin = 0;
        for (std::size_t i = 0; i < j; ++i) {
            if (!deaths[i].reloaded) continue;
            certainlyWithin += deaths[j].seen - deaths[i].killed < kGuardWindow;
            possiblyWithin += deaths[j].killed - deaths[i].seen < kGuardWindow;
        }
        if (deaths[j].reloaded) {
            EXPECT_LT(certainlyWithin, 3) << "death " << j + 1 << " was brought back";
        } else {
            EXPECT_GE(possiblyWithin, 3) << "death " << j + 1 << " was not brought back";
        }
    }
}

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

    // Kills the page's process; answers whether there was one to kill.
    static bool killPage(AppRun& app) {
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
    }

    // Whether the app says the hub stopped: the reload guard gave up on the page.
    static bool saysStopped(AppRun& app) {
        return statusItemValue(app.process().pid(), "ToolTip").find("Quovan Hub \u2014 stopped") !=
               std::string::npos;
    }

    // Kills the page's process and waits for the app's answer: the hub loaded again, or the
    // notice that it stopped. Nothing when there was no process or no answer.
    std::optional<Death> killAndSee(AppRun& app) {
        // Not still saying so from an earlier stop.
        if (!waitUntil([&] { return !saysStopped(app); }, 10s)) return std::nullopt;
        const int loads = hub.eventCount("loaded");
        Death death;
        death.killed = Clock::now();
        if (!killPage(app)) return std::nullopt;
        bool stopped = false;
        if (!waitUntil(
                [&] {
                    stopped = saysStopped(app);
                    return stopped || hub.eventCount("loaded") > loads;
                },
                30s)) {
            return std::nullopt;
        }
        death.seen = Clock::now();
        death.reloaded = !stopped;
        return death;
    }

    // Kills the page's process again and again until the app gives up on it and leaves the view
    // blank (the fourth death where the kills and loads fit in the guard's minute, a later one
    // on a slower machine); adds each death to `deaths`. Answers whether it gave up.
    bool killPastTheGuard(AppRun& app, std::vector<Death>& deaths) {
        for (int tries = 0; tries < 12; ++tries) {
            const auto death = killAndSee(app);
            if (!death) return false;
            deaths.push_back(*death);
            if (!death->reloaded) return true;
        }
        return false;
    }

    // The app's window, in front, with the focus in the page (a click in its middle).
    std::string windowWithThePageFocused() {
        std::string window;
        if (!waitUntil([&] { return !(window = firstWindow()).empty(); }, 30s)) return {};
        xdotool({"windowactivate", "--sync", window});
        xdotool({"mousemove", "--window", window, "640", "500", "click", "1"});
        return window;
    }

    static std::string firstWindow() {
        const auto windows = findWindows();
        return windows.empty() ? std::string() : windows.front();
    }

    static void press(const std::string& window, const std::string& keys) {
        xdotool({"windowactivate", "--sync", window});
        xdotool({"key", "--clearmodifiers", keys});
    }

    static bool isPanel(const std::string& window) {
        const auto g = geometryOf(window);
        return g && std::abs(g->width - kPanelWidth) <= 2;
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

// What the page's sandbox holds of the home folder, as docs/architecture.md lists it: the mounts
// whose place lies in the home, each with whether it may be written. The same when a thread ran
// before the executable prepared the environment (a preloaded library starts one), where it cannot
// set XDG_CACHE_HOME and the module sets GLib's cache folder itself.
TEST_F(WebProcessTest, TheSandboxHoldsOnlyTheListedFoldersOfTheHome) {
    // Another program's cache, and settings WebKit passes on to pages (read-only) when present.
    test::writeFile(home / "cache/other-app/secret", "not for pages\n");
    test::writeFile(home / "config/gtk-3.0/settings.ini", "[Settings]\n");
    fs::create_directories(home / "data/fonts");
    const std::map<std::string, std::string> listed{
        {(home / "data/quovan-hub-web/mediakeys/v1").string(), "rw"},
        {(home / "cache/quovan-hub/libraries").string(), "rw"},
        {(home / "config/gtk-3.0").string(), "ro"},
        {(home / "data/fonts").string(), "ro"},
    };

    for (const char* threadBefore : {"0", "1"}) {
        SCOPED_TRACE(std::string("a thread before the step: ") + threadBefore);
        AppRun app(home, hub, std::string("app-thread-") + threadBefore,
                   {{"QUOVAN_TEST_THREAD_BEFORE_START", threadBefore}});
        ASSERT_TRUE(waitForLoads(threadBefore[0] == '0' ? 1 : 2)) << "the hub page never loaded";
        std::set<pid_t> pages;
        ASSERT_TRUE(
            waitUntil([&] { return !(pages = webProcessesOf(app.process().pid())).empty(); }, 10s));
        // Where GLib offers no way to set its cache folder without the environment (GLib 2.84 of
        // Debian 13 keeps g_set_user_dirs to itself), a thread before the step leaves WebKit the
        // user's whole cache folder: the app must say so, and this row has nothing more to check.
        if (threadBefore[0] == '1' &&
            test::readFile(app.output()).find("the page's sandbox gets") != std::string::npos) {
            std::cout << "[measured] with a thread before the step, this GLib leaves the page's "
                         "sandbox the user's cache folder (said on stderr)\n";
            EXPECT_EQ(app.quit(), 0);
            continue;
        }
        for (const pid_t page : pages) {
            SCOPED_TRACE("web process " + std::to_string(page));
            std::map<std::string, std::string> mounted;
            std::ifstream info("/proc/" + std::to_string(page) + "/mountinfo");
            for (std::string line; std::getline(info, line);) {
                std::istringstream fields(line);
                std::string id, parent, device, root, place, options;
                fields >> id >> parent >> device >> root >> place >> options;
                if (place.starts_with(home.string() + "/") || place == home.string()) {
                    mounted[place] = options.substr(0, 2);
                }
            }
            // Each one listed, with its access; the app's own cache folder among them (WebKit
            // mounts the folders it names only when they exist as the process starts).
            for (const auto& [place, access] : mounted) {
                EXPECT_EQ(listed.count(place) ? listed.at(place) : "not listed", access) << place;
            }
            EXPECT_EQ(mounted.count((home / "cache/quovan-hub/libraries").string()), 1u);
            EXPECT_EQ(mounted.count((home / "config/gtk-3.0").string()), 1u);
            const fs::path root = "/proc/" + std::to_string(page) + "/root";
            EXPECT_TRUE(fs::exists(root / "usr/lib"));
            EXPECT_FALSE(fs::exists(root / (home / "cache/other-app/secret").relative_path()));
        }
        EXPECT_EQ(app.quit(), 0);
        // Said on stderr exactly where the environment was left as given.
        const std::string err = test::readFile(app.output());
        EXPECT_EQ(err.find("threads ran before") != std::string::npos, threadBefore[0] == '1')
            << err;
    }
}

TEST_F(WebProcessTest, AKilledWebProcessBringsTheHubBackUntilItDiesThreeTimesInAMinute) {
    AppRun app(home, hub);
    ASSERT_TRUE(waitForLoads(1)) << "the hub page never loaded";
    hub.setUnread("5");
    ASSERT_TRUE(waitForTitle(app, "Quovan Hub 5"));

    std::vector<Death> deaths{{Clock::now(), {}, true}};
    ASSERT_TRUE(killPage(app));
    // A count the dead page never saw: only a page loaded anew can report it.
    hub.setUnread("8");
    ASSERT_TRUE(waitForLoads(2)) << "the hub was not loaded again";
    deaths.back().seen = Clock::now();
    EXPECT_TRUE(waitForTitle(app, "Quovan Hub 8"));

    // More deaths are each recovered until three reloads fall within a minute; the next is not:
    // no reload, rather than a loop.
    ASSERT_TRUE(killPastTheGuard(app, deaths)) << deaths.size() << " deaths all brought back";
    expectTheGuardsRule(deaths);
    std::cout << "[measured] the app gave up at death " << deaths.size() << ", "
              << std::chrono::duration_cast<std::chrono::milliseconds>(deaths.back().seen -
                                                                       deaths.front().killed)
                     .count()
              << " ms after the first kill\n";
    // One poll and more is long enough for a reload to have reached the hub; the one more try a
    // minute after the stop is not one.
    const int loads = hub.eventCount("loaded");
    std::this_thread::sleep_for(kOnePoll);
    if (Clock::now() - deaths.back().killed < kGuardWindow) {
        EXPECT_EQ(hub.eventCount("loaded"), loads);
        EXPECT_TRUE(webProcessesOf(app.process().pid()).empty());
    }
    // The window says the hub stopped, and so does the status item, which shows no count.
    const pid_t pid = app.process().pid();
    EXPECT_EQ(statusItemProperty(pid, "IconName"), kOfflineStatusIcon);
    EXPECT_NE(statusItemValue(pid, "ToolTip").find("Quovan Hub \u2014 stopped"), std::string::npos)
        << statusItemValue(pid, "ToolTip");
    EXPECT_EQ(statusItemProperty(pid, "Title"), "Quovan Hub");
    screenshot("stopped-notice.png");

    // The user's Reload brings it back at once.
    const auto windows = findWindows();
    ASSERT_FALSE(windows.empty());
    xdotool({"windowactivate", "--sync", windows.front()});
    xdotool({"key", "--clearmodifiers", "ctrl+r"});
    ASSERT_TRUE(waitForLoads(5)) << "Reload did not bring the hub back";
    EXPECT_TRUE(waitUntil([&] { return statusItemProperty(pid, "IconName") == kStatusIcon; }, 5s));
    EXPECT_TRUE(waitForTitle(app, "Quovan Hub 8"));
    EXPECT_EQ(app.quit(), 0);
}

// Past the guard the view stays blank with no process behind it, and WebKit drops every key sent
// to it: the menu's keys still act, on the window and on the page.
TEST_F(WebProcessTest, PastTheGuardTheMenuKeysStillActOnTheBlankView) {
    AppRun app(home, hub);
    ASSERT_TRUE(waitForLoads(1)) << "the hub page never loaded";
    const std::string window = windowWithThePageFocused();
    ASSERT_FALSE(window.empty());
    std::vector<Death> deaths;
    ASSERT_TRUE(killPastTheGuard(app, deaths));
    expectTheGuardsRule(deaths);
    const int loads = hub.eventCount("loaded");

    press(window, "ctrl+shift+k");
    EXPECT_TRUE(waitUntil([&] { return isPanel(window); }, 10s)) << "no panel";
    press(window, "ctrl+shift+k");
    EXPECT_TRUE(waitUntil([&] { return !isPanel(window); }, 10s)) << "not expanded";
    // Close, hide and minimise each take the window away; the status item brings it back.
    for (const char* keys : {"ctrl+w", "ctrl+h", "ctrl+m"}) {
        SCOPED_TRACE(keys);
        press(window, keys);
        EXPECT_TRUE(waitUntil([] { return findWindows().empty(); }, 10s));
        clickStatusItem(app.process().pid());
        EXPECT_TRUE(
            waitUntil([&] { return findWindows() == std::vector<std::string>{window}; }, 10s));
    }
    // None of those keys loaded the page. The one more try a minute after the stop may have,
    // and counts for the guard as a reload the test cannot time.
    const bool retried = Clock::now() - deaths.back().killed >= kGuardWindow;
    if (!retried) {
        EXPECT_EQ(hub.eventCount("loaded"), loads);
    }
    const int beforeReload = hub.eventCount("loaded");
    press(window, "ctrl+r");
    EXPECT_TRUE(waitForLoads(beforeReload + 1)) << "Reload did not load the hub";

    // Dead again (the guard still counts the reloads of the minute; the user's Reload is not
    // one of them), and Quit still quits.
    ASSERT_TRUE(killPastTheGuard(app, deaths));
    if (!retried) expectTheGuardsRule(deaths);
    press(window, "ctrl+q");
    EXPECT_EQ(app.process().waitExit(10s), 0);
}

// A page whose script never ends answers no key: WebKit holds the keys sent to it for as long as
// it loops. Found not responding, the page no longer stands between the user and the window.
TEST_F(WebProcessTest, APageThatLoopsForeverHoldsNeitherCollapseNorQuit) {
    AppRun app(home, hub, "app",
               {{"QUOVAN_TEST_HUB", hub.url() + "web/hang-on-click.html?hang=forever"}});
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("hang-loaded") == 1; }, 30s));
    const std::string window = windowWithThePageFocused();  // the click starts the loop
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("hang-start") == 1; }, 10s));
    const std::set<pid_t> pages = webProcessesOf(app.process().pid());
    ASSERT_FALSE(pages.empty());

    // The first key goes to the page, which WebKit finds not responding 3 seconds later.
    press(window, "ctrl+shift+k");
    EXPECT_TRUE(waitUntil([&] { return isPanel(window); }, 20s)) << "no panel";
    press(window, "ctrl+shift+k");
    EXPECT_TRUE(waitUntil([&] { return !isPanel(window); }, 10s)) << "not expanded";
    press(window, "ctrl+q");
    EXPECT_EQ(app.process().waitExit(20s), 0);
    // The looping page's process ends with the app.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const pid_t page : pages) {
                if (isRunning(page)) return false;
            }
            return true;
        },
        10s));
    EXPECT_EQ(hub.eventCount("hang-end"), 0);
}

// The page keeps Ctrl+R for itself, but its script is busy when Ctrl+R is pressed: for 15 seconds,
// or for ever. Found not responding, the page no longer holds the key, and Reload ends its process
// rather than asking it to reload, so the page comes back whether or not it would ever wake. The
// page stops right after answering the unread poll, so only WebKit's finding that it does not
// respond (not a question of the poll left unanswered) tells the app before the key's shortcut.
class ReloadOfABusyPageTest : public WebProcessTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(ReloadOfABusyPageTest, ReloadIsNotHeldByAPageThatDoesNotRespond) {
    AppRun app(home, hub, "app",
               {{"QUOVAN_TEST_HUB", hub.url() + "web/hang-on-click.html?hang=" + GetParam() +
                                        "&trap=1&after=question"}});
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("hang-loaded") == 1; }, 30s));
    const std::string window = windowWithThePageFocused();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("hang-start") == 1; }, 20s));
    press(window, "ctrl+r");
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("hang-loaded") == 2; }, 40s))
        << "not reloaded";
    // The busy page never saw the key nor left its loop: its process ended under it.
    EXPECT_EQ(hub.eventCount("hang-keydown:ctrl+r"), 0);
    EXPECT_EQ(hub.eventCount("hang-end"), 0);
    EXPECT_EQ(hub.requests("/web/hang-on-click.html").size(), 2u);
    EXPECT_EQ(app.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Busy, ReloadOfABusyPageTest, ::testing::Values("15000", "forever"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param == std::string("forever")
                                                    ? "Forever"
                                                    : "FifteenSeconds");
                         });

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
    const auto started = Clock::now();  // before the first death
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
        // Past the reload guard the view stays blank, and the app goes on. Judged where the
        // test's clock settles it: every death inside the guard's minute (a slow machine may
        // spread them wider, and the stopped hub is tried once more a minute later).
        waitUntil([&] { return saysStopped(app) || hub.eventCount("loaded") > 0; }, 30s);
        std::this_thread::sleep_for(kOnePoll);
        if (Clock::now() - started < kGuardWindow) {
            EXPECT_TRUE(saysStopped(app));
            EXPECT_EQ(hub.eventCount("loaded"), 0);
            EXPECT_TRUE(webProcessesOf(app.process().pid()).empty());
            EXPECT_EQ(statusItemProperty(app.process().pid(), "Title"), "Quovan Hub");
        } else {
            std::cout << "[measured] the deaths took longer than the guard's minute: not judged\n";
        }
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
