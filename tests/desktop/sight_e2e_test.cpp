// Out of sight, end to end: closing with and without a status area that shows the item, the
// status area coming and going, "Start at Login" and a start from its entry, and the hub's own
// timers while the window is hidden, minimized or the panel. The desktop's status area is played
// by quovan-status-watcher, its notification service by quovan-notification-service.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop/desktop_support.h"
#include "desktop/notification_stand_in.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

// A stand-in for the status area: the watcher, with a host registered or not.
class StatusArea {
  public:
    StatusArea(const fs::path& folder, bool host)
        : log_(folder / "watcher.jsonl"),
          process_(QUOVAN_STATUS_WATCHER,
                   host ? std::vector<std::string>{log_.string(), "--host"}
                        : std::vector<std::string>{log_.string()},
                   {}, folder / "watcher.out") {}
    bool ready() const {
        return waitUntil([&] { return has("ready"); }, 10s);
    }
    bool has(const std::string& key) const { return !recordsWith(log_, key).empty(); }
    // How often the app asked whether a host is there.
    int questions() const { return int(recordsWith(log_, "asked").size()); }
    void hostComes() { ::kill(process_.pid(), SIGUSR1); }
    void hostGoes() { ::kill(process_.pid(), SIGUSR2); }
    // The whole status area goes, as a tray turned off: its host, then the watcher's name.
    bool leave() {
        ::kill(process_.pid(), SIGHUP);
        return waitUntil([&] { return has("left"); }, 10s);
    }

  private:
    fs::path log_;
    Background process_;
};

// The window's ICCCM state: "Normal", "Iconic" (minimized), or "" (withdrawn: hidden).
std::string windowState(const std::string& window) {
    const auto out = run("/usr/bin/xprop", {"-id", window, "WM_STATE"}).out;
    for (const char* state : {"Normal", "Iconic"}) {
        if (out.find(std::string("window state: ") + state) != std::string::npos) return state;
    }
    return "";
}

// Whether the window manager lists the window among its clients, as a taskbar shows them (a
// withdrawn window is not there).
bool inClientList(const std::string& window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%08lx", std::strtoul(window.c_str(), nullptr, 10));
    return run("/usr/bin/wmctrl", {"-l"}).out.find(id) != std::string::npos;
}

// The count on the status item ("Quovan Hub 12" → 12; none → 0).
long statusCount(pid_t app) {
    const auto title = statusItemProperty(app, "Title").value_or("");
    const auto space = title.rfind(' ');
    if (space == std::string::npos) return 0;
    return std::atol(title.c_str() + space + 1);
}

class SightTest : public HubTest {
  protected:
    std::string tickerUrl() const { return hub.url() + "web/ticker.html"; }
    // Ticks of an app started from now on only: an earlier one counted from 1 too.
    void newTicker() { since_ = hub.records().size(); }
    std::size_t since_ = 0;

    // The page's ticks: the last one's number, when each came by the page's clock, and how many
    // said the page was hidden.
    struct Ticks {
        long last = 0;
        std::map<long, long> at;  // tick → the page's clock then, in ms
        int hidden = 0;
    };
    Ticks ticks() const {
        Ticks t;
        const auto records = hub.records();
        for (std::size_t i = since_; i < records.size(); ++i) {
            const std::string event = records[i].value("event", "");
            // tick:<n>:<visible|hidden>:<ms>
            long n = 0, ms = 0;
            char state[16] = {};
            if (std::sscanf(event.c_str(), "tick:%ld:%15[a-z]:%ld", &n, state, &ms) != 3) continue;
            t.last = std::max(t.last, n);
            t.at[n] = ms;
            if (std::string(state) == "hidden") ++t.hidden;
        }
        return t;
    }

    // Watches the page's timer for 16 ticks and the status item's count: the timer must keep its
    // rate of one tick a second by the page's own clock (a throttled page's lags behind), and the
    // count must follow it. The page's clock, not the test's: records that reach the hub late on
    // a busy machine cost nothing. Prints what it measured.
    void expectCounting(pid_t app, const std::string& what) {
        ASSERT_TRUE(waitUntil([&] { return ticks().last > 0; }, 30s)) << what << ": no tick";
        const Ticks before = ticks();
        const long first = before.last, last = before.last + 16;
        ASSERT_TRUE(waitUntil(
            [&] {
                const Ticks t = ticks();
                return t.at.count(first) != 0 && t.at.count(last) != 0;
            },
            60s))
            << what << ": the page's timer did not tick 16 times in a minute (at " << ticks().last
            << ")";
        const Ticks after = ticks();
        const double seconds = double(after.at.at(last) - after.at.at(first)) / 1000;
        const double rate = double(last - first) / seconds;
        std::cout << "[measured] " << what << ": the page's 1-second timer ran at " << rate
                  << " ticks/s over " << seconds
                  << " s of its clock; ticks seen as hidden: " << (after.hidden - before.hidden)
                  << "\n";
        // WebKit's throttling of hidden pages slows it to about 0.7 (0.69 measured minimized);
        // a busy machine delays each tick by a few milliseconds.
        EXPECT_GT(rate, 0.85) << what;
        EXPECT_TRUE(waitUntil([&] { return statusCount(app) >= first + 8; }, 30s))
            << what << ": the status item's count did not follow (" << statusCount(app) << ")";
    }

    std::string waitForLoadedWindow(bool visible = true) {
        std::string window;
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto ids = findWindows(visible);
                if (ids.empty()) return false;
                window = ids.front();
                return hub.eventCount("loaded") >= 1;
            },
            30s));
        return window;
    }
};

TEST_F(SightTest, WithoutAStatusAreaCloseMinimizesAndTheHubKeepsCounting) {
    AppRun app(home, tickerUrl());
    const std::string window = waitForLoadedWindow();
    ASSERT_FALSE(window.empty());
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    // Still there for the user: in the taskbar, not gone.
    EXPECT_TRUE(waitUntil([&] { return windowState(window) == "Iconic"; }, 10s))
        << "state: " << windowState(window);
    EXPECT_TRUE(app.process().running());
    expectCounting(app.process().pid(), "minimized");

    // The status item brings it back as before.
    clickStatusItem(app.process().pid());
    EXPECT_TRUE(waitUntil([&] { return windowState(window) == "Normal"; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return findWindows() == std::vector<std::string>{window}; }, 10s));

    // Collapsed to the panel.
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+shift+k"});
    EXPECT_TRUE(waitUntil([&] { return hub.eventCount("collapsed") == 1; }, 10s));
    expectCounting(app.process().pid(), "the panel");
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(SightTest, WithAStatusAreaCloseHidesAndTheHubKeepsCounting) {
    StatusArea area(dir.path(), true);
    ASSERT_TRUE(area.ready());
    AppRun app(home, tickerUrl());
    const std::string window = waitForLoadedWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitUntil([&] { return area.has("item") && area.questions() > 0; }, 10s));
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(
        waitUntil([&] { return findWindows().empty() && windowState(window).empty(); }, 10s))
        << "state: " << windowState(window);
    expectCounting(app.process().pid(), "hidden");

    // The status area goes: the hidden window comes to the taskbar, where the user sees it.
    area.hostGoes();
    EXPECT_TRUE(waitUntil([&] { return windowState(window) == "Iconic"; }, 10s))
        << "state: " << windowState(window);
    clickStatusItem(app.process().pid());
    EXPECT_TRUE(waitUntil([&] { return windowState(window) == "Normal"; }, 10s));
    // Now closing minimizes, until a status area comes again; then it hides.
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(waitUntil([&] { return windowState(window) == "Iconic"; }, 10s));
    area.hostComes();
    clickStatusItem(app.process().pid());
    EXPECT_TRUE(waitUntil([&] { return windowState(window) == "Normal"; }, 10s));
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(
        waitUntil([&] { return findWindows().empty() && windowState(window).empty(); }, 10s))
        << "state: " << windowState(window);
    EXPECT_EQ(app.quit(), 0);
}

// Where no status area shows the item, closing leaves the app in reach in every state: the
// window minimized, in the window manager's list of clients (a taskbar's list), and a second start
// brings it in front as the full window. "gone": a status area showed the item, the window was
// hidden to it and brought back, and then the status area left the bus; the close is the window
// manager's.
TEST_F(SightTest, WithoutAStatusAreaCloseLeavesTheWindowInReachInEveryState) {
    struct Case {
        std::string name;
        bool collapsed;
        bool statusAreaGone;  // else never there
    };
    const Case cases[] = {
        {"expanded-never", false, false},
        {"collapsed-never", true, false},
        {"expanded-gone", false, true},
        {"collapsed-gone", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int loads = hub.eventCount("loaded");
        const int collapses = hub.eventCount("collapsed");
        std::optional<StatusArea> area;
        if (c.statusAreaGone) {
            fs::create_directories(dir.path() / c.name);
            area.emplace(dir.path() / c.name, true);
            ASSERT_TRUE(area->ready());
        }
        AppRun app(home, hub, c.name);
        std::string window;
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto ids = findWindows();
                if (!ids.empty()) window = ids.front();
                return !window.empty() && hub.eventCount("loaded") > loads;
            },
            30s));
        if (area) {
            ASSERT_TRUE(waitUntil([&] { return area->has("item") && area->questions() > 0; }, 10s));
            xdotool({"windowactivate", "--sync", window});
            xdotool({"key", "--clearmodifiers", "ctrl+w"});
            ASSERT_TRUE(waitUntil([&] { return windowState(window).empty(); }, 10s))
                << "not hidden to the status area: " << windowState(window);
            clickStatusItem(app.process().pid());
            ASSERT_TRUE(waitUntil([&] { return windowState(window) == "Normal"; }, 10s));
            ASSERT_TRUE(area->leave());
            // Whatever the app asked on the way has been answered by now.
            std::this_thread::sleep_for(2s);
        }
        if (c.collapsed) {
            xdotool({"windowactivate", "--sync", window});
            xdotool({"key", "--clearmodifiers", "ctrl+shift+k"});
            ASSERT_TRUE(waitUntil([&] { return hub.eventCount("collapsed") > collapses; }, 10s));
        }
        run("/usr/bin/wmctrl", {"-i", "-c", window});
        EXPECT_TRUE(
            waitUntil([&] { return windowState(window) == "Iconic" && inClientList(window); }, 10s))
            << "state: \"" << windowState(window)
            << "\", in the client list: " << inClientList(window);
        EXPECT_TRUE(app.process().running());

        AppRun second(home, hub, c.name + "-second");
        EXPECT_EQ(second.process().waitExit(15s), 0) << "the second start did not hand over";
        EXPECT_TRUE(
            waitUntil([&] { return findWindows() == std::vector<std::string>{window}; }, 10s));
        EXPECT_EQ(windowState(window), "Normal");
        // The full window, not the panel.
        const auto shown = geometryOf(window);
        EXPECT_TRUE(shown && shown->width > kPanelWidth * 2) << (shown ? shown->width : 0);
        EXPECT_EQ(app.quit(), 0);
    }
}

// The Exec line of an entry, split as a desktop would (our entry quotes nothing here: the build
// folder's path has no reserved characters).
std::vector<std::string> execLine(const std::string& entry) {
    std::istringstream in(entry);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("Exec=")) continue;
        std::istringstream words(line.substr(5));
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        return args;
    }
    return {};
}

bool activateAction(const std::string& action) {
    return run("/usr/bin/gdbus", {"call", "--session", "--dest", "app.quovan.Hub", "--object-path",
                                  "/app/quovan/Hub/window/1", "--method",
                                  "org.gtk.Actions.Activate", action, "[]", "{}"})
               .status == 0;
}

// Whether the action's check mark is on, as the menu shows it.
std::string actionState(const std::string& action) {
    return run("/usr/bin/gdbus",
               {"call", "--session", "--dest", "app.quovan.Hub", "--object-path",
                "/app/quovan/Hub/window/1", "--method", "org.gtk.Actions.Describe", action})
        .out;
}

TEST_F(SightTest, StartAtLoginWritesTheEntryThatStartsTheHubOutOfSight) {
    const fs::path entry = home / "config" / "autostart" / "app.quovan.Hub.desktop";
    std::vector<std::string> exec;
    {
        AppRun app(home, tickerUrl());
        ASSERT_FALSE(waitForLoadedWindow().empty());
        EXPECT_NE(actionState("toggleStartAtLogin").find("[<false>]"), std::string::npos)
            << actionState("toggleStartAtLogin");
        ASSERT_TRUE(activateAction("toggleStartAtLogin"));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(entry); }, 10s));
        EXPECT_NE(actionState("toggleStartAtLogin").find("[<true>]"), std::string::npos);
        const std::string text = readFile(entry);
        EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
        exec = execLine(text);
        EXPECT_EQ(exec, (std::vector<std::string>{QUOVAN_TEST_EXE, "--at-login"})) << text;
        // XDG_CONFIG_HOME (home/config here) is where it goes, not ~/.config.
        EXPECT_FALSE(fs::exists(home / ".config"));
        // Off again, and on again.
        ASSERT_TRUE(activateAction("toggleStartAtLogin"));
        EXPECT_TRUE(waitUntil([&] { return !fs::exists(entry); }, 10s));
        EXPECT_NE(actionState("toggleStartAtLogin").find("[<false>]"), std::string::npos);
        ASSERT_TRUE(activateAction("toggleStartAtLogin"));
        EXPECT_TRUE(waitUntil([&] { return fs::exists(entry); }, 10s));
        EXPECT_EQ(app.quit(), 0);
    }
    ASSERT_EQ(exec.size(), 2u);

    struct Case {
        std::string name;
        bool statusArea;
        std::string state;  // where the window is before the click
    };
    for (const Case& c : {Case{"with-status-area", true, ""}, Case{"without", false, "Iconic"}}) {
        SCOPED_TRACE(c.name);
        newTicker();
        const int loadsBefore = hub.eventCount("loaded");
        const int shownBefore = hub.eventCount("notify-shown");
        fs::create_directories(dir.path() / c.name);
        NotificationService service(dir.path() / c.name);
        ASSERT_TRUE(service.ready());
        std::optional<StatusArea> area;
        if (c.statusArea) {
            area.emplace(dir.path() / c.name, true);
            ASSERT_TRUE(area->ready());
        }
        // Started as the session starts the entry: its Exec line, nothing else.
        Background atLogin(exec[0], {exec[1]}, appEnvironment(home, tickerUrl()),
                           home / (c.name + ".out"));
        // The hub loads and notifies, and the count reaches the status item, all out of sight.
        ASSERT_TRUE(waitUntil([&] { return hub.eventCount("loaded") > loadsBefore; }, 30s));
        EXPECT_TRUE(waitUntil([&] { return hub.eventCount("notify-shown") > shownBefore; }, 15s));
        EXPECT_TRUE(waitUntil([&] { return !service.find("summary").empty(); }, 10s));
        std::string window;
        if (!c.state.empty()) {
            EXPECT_TRUE(waitUntil(
                [&] {
                    const auto ids = findWindows(false);
                    for (const auto& id : ids) {
                        if (windowState(id) == c.state) window = id;
                    }
                    return !window.empty();
                },
                10s));
        }
        EXPECT_TRUE(findWindows().empty()) << "a window in sight at login";
        expectCounting(atLogin.pid(), c.name + " at login");
        // Started from the entry again while it runs: that start ends and shows nothing.
        Background again(exec[0], {exec[1]}, appEnvironment(home, tickerUrl()),
                         home / (c.name + "-again.out"));
        EXPECT_EQ(again.waitExit(20s), 0);
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(findWindows().empty());

        // The first click on the item shows the page already drawn: from the moment the window
        // maps, the pictures in which GTK has drawn the window (its header bar is there) are
        // counted until one holds the page over the whole view, and none may come before it. The
        // window maps at a smaller size first; a page laid out at that size showed as a part of
        // the view, and as a blank view once the window had grown.
        clickStatusItem(atLogin.pid());
        ASSERT_TRUE(waitUntil([&] { return !findWindows().empty(); }, 10s, 20ms));
        const std::string shown = findWindows().front();
        int pictures = 0, blank = 0;
        bool page = false;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!page && std::chrono::steady_clock::now() < until) {
            const auto before = geometryOf(shown);
            const fs::path shot = dir.path() / (c.name + "-" + std::to_string(pictures) + ".png");
            run("/usr/bin/import", {"-window", "root", shot.string()});
            const auto after = geometryOf(shown);
            const auto image = readImage(shot);
            if (!image || !before || !after || before->width != after->width ||
                before->height != after->height || before->x != after->x) {
                continue;  // moving or resizing while the picture was taken
            }
            ++pictures;
            const Geometry& f = *after;
            const auto* header = image->at(std::clamp(f.x + f.width / 3, 0, image->width - 1),
                                           std::clamp(f.y + 6, 0, image->height - 1));
            if (header[0] < 150 || header[1] < 150 || header[2] < 150) continue;  // not drawn yet
            int green = 0, total = 0;
            for (int y = f.y + f.height / 4; y < f.y + f.height * 3 / 4; y += 8) {
                for (int x = f.x + f.width / 4; x < f.x + f.width * 3 / 4; x += 8) {
                    if (x < 0 || y < 0 || x >= image->width || y >= image->height) continue;
                    const auto* p = image->at(x, y);
                    ++total;
                    green += std::abs(p[0] - 0) < 24 && std::abs(p[1] - 160) < 24 &&
                             std::abs(p[2] - 80) < 24;
                }
            }
            page = total > 0 && green > total * 9 / 10;
            if (!page) {
                ++blank;
                fs::copy_file(shot,
                              fs::path(QUOVAN_SOURCE_DIR) / "artifacts" /
                                  ("at-login-blank-" + c.name + ".png"),
                              fs::copy_options::overwrite_existing);
            }
        }
        screenshot("at-login-first-click-" + c.name + ".png");
        std::cout << "[measured] " << c.name << ": " << pictures << " pictures until the page, "
                  << blank << " drawn without it\n";
        EXPECT_TRUE(page) << "the page never showed";
        EXPECT_EQ(blank, 0) << "the window showed without its page first: artifacts/at-login-blank-"
                            << c.name << ".png";

        EXPECT_EQ(atLogin.stop(SIGTERM), 0);
    }
}

// A package upgrade replaces the program's file under the running app: the new file is written
// beside it and renamed over it, and the running app's /proc/self/exe then reads the old path
// with " (deleted)". The app runs from a copy of the test build (its module, launch guard and
// web-process extension beside it) in a folder of its own, so the copy can be replaced.
class ReplacedProgramTest : public SightTest {
  protected:
    fs::path bin = dir.path() / "bin";
    fs::path program = bin / fs::path(QUOVAN_TEST_EXE).filename();

    void SetUp() override {
        const fs::path build = fs::path(QUOVAN_TEST_EXE).parent_path();
        fs::create_directories(bin);
        for (const char* part : {"quovan-hub-desktop.so", "quovan-hub-launch-guard"}) {
            fs::copy_file(build / part, bin / part);
        }
        fs::copy(build / "quovan-hub-webext", bin / "quovan-hub-webext",
                 fs::copy_options::recursive);
        fs::copy_file(QUOVAN_TEST_EXE, program);
    }

    // As dpkg unpacks: a new file beside the old, renamed over it.
    void replaceProgram() const {
        const fs::path next = bin / ".quovan-upgrade-new";
        fs::copy_file(QUOVAN_TEST_EXE, next, fs::copy_options::overwrite_existing);
        fs::rename(next, program);
    }
};

TEST_F(ReplacedProgramTest, TheLoginEntryNamesAProgramThatSurvivesTheUpgrade) {
    const fs::path entry = home / "config" / "autostart" / "app.quovan.Hub.desktop";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    struct Case {
        std::string name;
        bool onSearchPath;  // the program's folder is on PATH: the entry names it by name alone
    };
    for (const Case& c : {Case{"by-path", false}, Case{"by-name", true}}) {
        SCOPED_TRACE(c.name);
        auto env = appEnvironment(home, tickerUrl());
        env["PATH"] = c.onSearchPath ? bin.string() + ":" + path : path;
        const std::vector<std::string> expected{
            c.onSearchPath ? program.filename().string() : program.string(), "--at-login"};
        // An entry an earlier version wrote after such an upgrade: its program is gone.
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Quovan Hub\nExec=\""
                             << program.string() << " (deleted)\" --at-login\n"
                             << "X-GNOME-Autostart-enabled=true\n";
        {
            // This start's own load: the count goes on from the case before.
            const int loadsBefore = hub.eventCount("loaded");
            Background app(program.string(), {}, env, home / (c.name + ".out"));
            ASSERT_FALSE(waitForLoadedWindow().empty());
            ASSERT_TRUE(waitUntil([&] { return hub.eventCount("loaded") > loadsBefore; }, 30s));
            // Mended as the app started, and still on.
            EXPECT_EQ(execLine(readFile(entry)), expected) << readFile(entry);
            EXPECT_NE(actionState("toggleStartAtLogin").find("[<true>]"), std::string::npos);

            replaceProgram();
            const std::string running =
                fs::read_symlink("/proc/" + std::to_string(app.pid()) + "/exe").string();
            ASSERT_TRUE(running.ends_with(" (deleted)")) << running;

            // Off and on again after the upgrade.
            ASSERT_TRUE(activateAction("toggleStartAtLogin"));
            ASSERT_TRUE(waitUntil([&] { return !fs::exists(entry); }, 10s));
            ASSERT_TRUE(activateAction("toggleStartAtLogin"));
            ASSERT_TRUE(waitUntil([&] { return fs::exists(entry); }, 10s));
            EXPECT_EQ(execLine(readFile(entry)), expected) << readFile(entry);
            EXPECT_EQ(app.stop(SIGTERM), 0);
        }
        // The session starts the entry's Exec line (a bare name through PATH) and the hub loads.
        const auto exec = execLine(readFile(entry));
        ASSERT_EQ(exec.size(), 2u);
        const int loads = hub.eventCount("loaded");
        Background atLogin("/usr/bin/env", {exec[0], exec[1]}, env, home / (c.name + "-login.out"));
        EXPECT_TRUE(waitUntil([&] { return hub.eventCount("loaded") > loads; }, 30s))
            << readFile(home / (c.name + "-login.out"));
        EXPECT_EQ(atLogin.stop(SIGTERM), 0);
        fs::remove(entry);
    }
}

}  // namespace
}  // namespace quovan::test::desktop
