// The desktop face against the programs a user could show the same local hub page with, started
// one after another, interleaved, in the same run under the same display:
//   - the minimal WebKitGTK window (webkit_baseline.c): the engine alone, with its defaults;
//   - the same window with WebKit's web-process sandbox on, as the app runs its pages: the
//     baseline the app's goals are set against;
//   - GNOME Web (epiphany, the same engine in a full browser), with a profile of its own;
//   - Chromium in --app mode (the engine of Electron companions), with a profile of its own.
// For each: launch to page loaded (from the start of the process until the page reports its load
// event to the local hub); the proportional set size (PSS) of the whole process tree 3 seconds
// later; and the CPU time of the tree over the next idle stretch (30 s, six of the app's unread
// polls), every thread of every process, as a percentage of one core, with where it went by
// thread. The order turns every round, so with as many rounds as programs each goes first once.
// Then the app alone idles for a longer stretch (5 minutes) with its window closed to the status
// item, its PSS followed for growth.
//
//   bench/setup-peers.sh    (installs GNOME Web and Chromium; a peer that is missing is skipped)
//   scripts/with-display.sh build/ci/bench/desktop_bench [rounds] [idle s] [long idle s]
//                                                        (defaults: 5, 30, 300)

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_meter.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using bench::CpuMeter;
using bench::pssOf;
using bench::readAll;
using bench::statOf;
using bench::tree;

std::optional<pid_t> spawn(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const fs::path& output) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [k, v] : env) environment.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return std::nullopt;
    return pid;
}

int loadedEvents(const fs::path& log) {
    const std::string text = readAll(log);
    int n = 0;
    for (std::size_t at = 0; (at = text.find("\"event\": \"loaded\"", at)) != std::string::npos;
         ++at) {
        ++n;
    }
    return n;
}

struct Sample {
    double launchMs = 0;
    double pssMiB = 0;
    double idleCpu = 0;  // percent of one core
    double idleSeconds = 0;
    std::map<std::string, CpuMeter::Use> threads;  // the idle stretch, by "process / thread"
    // The app's own marks on the way to the page, in ms from its start, in their order.
    std::vector<std::pair<std::string, double>> marks;
};

// Reads the app's start timeline (base/start_timeline.h): the first of each mark, in ms from
// `start`.
std::vector<std::pair<std::string, double>> readTimeline(
    const fs::path& file, std::chrono::steady_clock::time_point start) {
    const double origin = double(
        std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count());
    std::vector<std::pair<std::string, double>> marks;
    std::istringstream lines(readAll(file));
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string what = line.substr(space + 1);
        if (std::any_of(marks.begin(), marks.end(), [&](const auto& m) { return m.first == what; }))
            continue;
        marks.emplace_back(what, (std::atof(line.substr(0, space).c_str()) - origin) / 1000.0);
    }
    return marks;
}

// One program to compare, started with a fresh home (and profile) of its own for every run.
struct Program {
    std::string name;
    std::function<std::vector<std::string>(const fs::path& home)> command;
    std::string missing;  // why it cannot run here; empty when it can
    std::vector<Sample> samples;
    bool timeline = false;  // the app: it writes down its start
};

class Bench {
  public:
    Bench(fs::path dir, std::string url) : dir_(std::move(dir)), url_(std::move(url)) {}

    const std::string& url() const { return url_; }

    std::map<std::string, std::string> environment(const fs::path& home) const {
        return {{"HOME", home.string()},
                {"XDG_DATA_HOME", (home / "data").string()},
                {"XDG_STATE_HOME", (home / "state").string()},
                {"XDG_CACHE_HOME", (home / "cache").string()},
                {"XDG_CONFIG_HOME", (home / "config").string()},
                {"QUOVAN_TEST_HUB", url_},
                {"NO_AT_BRIDGE", "1"}};
    }

    // Starts the program, waits for the page, lets it settle, measures, and ends it with its
    // whole tree. `during` is called while it idles, with the tree's root.
    std::optional<Sample> measure(Program& program, std::chrono::seconds idle,
                                  const std::function<void(pid_t)>& during = {}) {
        const fs::path home = dir_ / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        const fs::path output = dir_ / (program.name + ".out");
        const int before = loadedEvents(hubLog());
        auto env = environment(home);
        const fs::path timeline = dir_ / "timeline.txt";
        fs::remove(timeline);
        if (program.timeline) env["QUOVAN_START_TIMELINE"] = timeline.string();
        const auto start = std::chrono::steady_clock::now();
        const auto pid = spawn(program.command(home), env, output);
        if (!pid) {
            program.missing = "could not be started";
            return std::nullopt;
        }
        std::optional<Sample> sample;
        while (std::chrono::steady_clock::now() - start < 60s) {
            if (loadedEvents(hubLog()) > before) {
                sample.emplace();
                sample->launchMs = std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                break;
            }
            if (waitpid(*pid, nullptr, WNOHANG) == *pid) break;
            std::this_thread::sleep_for(2ms);
        }
        if (!sample) {
            program.missing = "never loaded the page (see its output: " + output.string() + ")";
        } else {
            std::this_thread::sleep_for(3s);  // settled
            if (program.timeline) sample->marks = readTimeline(timeline, start);
            sample->pssMiB = double(pssOf(tree(*pid))) / 1024.0;
            if (idle.count() > 0) {
                CpuMeter meter(*pid);
                const auto idleStart = std::chrono::steady_clock::now();
                const auto idleEnd = idleStart + idle;
                // Sampled every second beside whatever `during` does.
                std::thread sampler([&] {
                    for (auto at = idleStart + 1s; at < idleEnd; at += 1s) {
                        std::this_thread::sleep_until(at);
                        meter.sample();
                    }
                });
                if (during) during(*pid);
                std::this_thread::sleep_until(idleEnd);
                sampler.join();
                meter.sample();
                const std::chrono::duration<double> elapsed =
                    std::chrono::steady_clock::now() - idleStart;
                sample->idleCpu = 100.0 * double(meter.totalNs()) / 1e9 / elapsed.count();
                sample->threads = meter.byThread();
                sample->idleSeconds = elapsed.count();
            }
        }
        end(*pid);
        return sample;
    }

  private:
    fs::path hubLog() const { return dir_ / "hub.log"; }

    // Ends the program and waits for every process of its tree: pages a helper still shares
    // would lower the next program's proportional share.
    static void end(pid_t pid) {
        const auto pids = tree(pid);
        kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        for (pid_t p : pids) kill(p, SIGTERM);
        for (pid_t p : pids) {
            while (kill(p, 0) == 0 && std::chrono::steady_clock::now() < deadline + 5s) {
                std::this_thread::sleep_for(20ms);
            }
            kill(p, SIGKILL);
        }
        waitpid(pid, nullptr, WNOHANG);
    }

    fs::path dir_;
    std::string url_;
};

struct Spread {
    double median, low, high;
};

Spread spreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

Spread spread(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> v;
    for (const auto& s : samples) v.push_back(s.*field);
    return spreadOf(std::move(v));
}

std::string executable(const char* path, std::string& missing) {
    if (::access(path, X_OK) != 0)
        missing = std::string(path) + " is not installed (bench/setup-peers.sh)";
    return path;
}

// WebKit processes of other programs running now: they share the same libraries, which lowers
// every measured program's proportional share.
int strangers() {
    int n = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            if (std::atoi(entry->d_name) <= 0) continue;
            const std::string name = readAll(fs::path("/proc") / entry->d_name / "comm");
            if (name.rfind("WebKit", 0) == 0) ++n;
        }
        closedir(proc);
    }
    return n;
}

// The median of each of the app's marks over its runs, in the order of its first run, and then
// the page's load event as the hub heard of it.
void printTimeline(const std::vector<Sample>& samples) {
    std::printf("the app's start, ms from exec (median of %zu runs):\n", samples.size());
    for (const auto& [what, _] : samples.front().marks) {
        std::vector<Sample> at;
        for (const auto& sample : samples) {
            for (const auto& [name, ms] : sample.marks) {
                if (name == what) at.emplace_back().launchMs = ms;
            }
        }
        const Spread s = spread(at, &Sample::launchMs);
        std::printf("  %7.1f [%6.1f-%6.1f]  %s\n", s.median, s.low, s.high, what.c_str());
    }
    const Spread loaded = spread(samples, &Sample::launchMs);
    std::printf("  %7.1f [%6.1f-%6.1f]  the page's load event reaches the hub\n\n", loaded.median,
                loaded.low, loaded.high);
}

// Where a program's idle CPU went: by process and thread, as a percentage of one core and in
// wakeups a second, the median over its idle stretches (one busy stretch does not decide), the
// busiest first.
void printThreads(const std::string& what, const std::vector<Sample>& samples, std::size_t shown) {
    // Per thread, one rate for each stretch; a thread missing from a stretch used nothing there.
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> rates;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        if (sample.idleSeconds <= 0) continue;
        for (const auto& [name, use] : sample.threads) {
            auto& [cpu, wakeups] = rates[name];
            cpu.resize(samples.size());
            wakeups.resize(samples.size());
            cpu[i] = 100.0 * double(use.ns) / 1e9 / sample.idleSeconds;
            wakeups[i] = double(use.wakeups) / sample.idleSeconds;
        }
    }
    std::vector<std::pair<std::string, Spread>> order;
    std::map<std::string, double> wakeups;
    for (const auto& [name, rate] : rates) {
        order.emplace_back(name, spreadOf(rate.first));
        wakeups[name] = spreadOf(rate.second).median;
    }
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.second.median > b.second.median; });
    std::printf("%s, idle, by process / thread (median %% of a core [range], wakeups a second):\n",
                what.c_str());
    for (std::size_t i = 0; i < order.size() && i < shown; ++i) {
        const auto& [name, cpu] = order[i];
        std::printf("  %6.3f [%5.3f-%5.3f] %6.2f  %s\n", cpu.median, cpu.low, cpu.high,
                    wakeups[name], name.c_str());
    }
    if (order.size() > shown) std::printf("  ... %zu other threads\n", order.size() - shown);
    std::printf("\n");
}

void spawnAndWait(const std::vector<std::string>& args) {
    if (const auto pid = spawn(args, {}, "/dev/null")) waitpid(*pid, nullptr, 0);
}

// The process's windows in sight, as X window ids.
std::vector<std::string> visibleWindows(pid_t pid) {
    std::vector<std::string> ids;
    const std::string command =
        "/usr/bin/xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, out)) {
            if (const int id = std::atoi(line); id > 0) ids.push_back(std::to_string(id));
        }
        pclose(out);
    }
    return ids;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const auto idle = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 30);
    const auto longIdle = std::chrono::seconds(argc > 3 ? std::atoi(argv[3]) : 300);
    if (rounds <= 0 || std::getenv("DISPLAY") == nullptr) {
        std::fprintf(
            stderr,
            "usage: scripts/with-display.sh desktop_bench [rounds] [idle s] [long idle s]\n");
        return 2;
    }
    char pattern[] = "/tmp/quovan-desktop-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path hubOut = dir / "hub.out";
    const auto hub = spawn({"/usr/bin/python3", QUOVAN_SOURCE_DIR "/tests/hub/server.py", "--log",
                            (dir / "hub.log").string()},
                           {}, hubOut);
    int port = 0;
    for (int i = 0; hub && i < 200 && port == 0; ++i) {
        std::istringstream words(readAll(hubOut));
        std::string word;
        if (words >> word && word == "PORT") words >> port;
        std::this_thread::sleep_for(25ms);
    }
    if (port == 0) return 1;
    // The page polls its server only once a minute, so that at rest only the programs work.
    Bench bench(dir, "http://127.0.0.1:" + std::to_string(port) + "/?poll=60000");
    const std::string url = bench.url();

    if (const int n = strangers(); n > 0) {
        std::printf(
            "warning: %d WebKit processes of other programs are running; PSS figures will "
            "be low and uneven\n",
            n);
    }
    std::vector<Program> programs;
    programs.push_back({"app",
                        [](const fs::path&) { return std::vector<std::string>{QUOVAN_TEST_EXE}; },
                        {},
                        {},
                        true});
    programs.push_back({"bare window, sandboxed",
                        [&](const fs::path&) {
                            return std::vector<std::string>{WEBKIT_BASELINE, "--sandbox", url};
                        },
                        {},
                        {}});
    programs.push_back({"bare window, defaults",
                        [&](const fs::path&) {
                            return std::vector<std::string>{WEBKIT_BASELINE, url};
                        },
                        {},
                        {}});
    Program web{"GNOME Web", {}, {}, {}};
    const std::string epiphany = executable("/usr/bin/epiphany", web.missing);
    // Its web process sandbox fails in a private test session (it cannot reach the session bus
    // from inside), so it runs without it here, as the app's web processes do.
    web.command = [=](const fs::path& home) {
        return std::vector<std::string>{"/usr/bin/env",
                                        "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1", epiphany,
                                        "--profile=" + (home / "epiphany").string(), url};
    };
    programs.push_back(std::move(web));
    Program chromium{"Chromium --app", {}, {}, {}};
    const std::string chromiumPath = executable("/usr/bin/chromium", chromium.missing);
    chromium.command = [=](const fs::path& home) {
        std::vector<std::string> args{chromiumPath,
                                      "--app=" + url,
                                      "--user-data-dir=" + (home / "chromium").string(),
                                      "--no-first-run",
                                      "--no-default-browser-check",
                                      "--password-store=basic"};
        // Chromium refuses to run as root with its sandbox on.
        if (::geteuid() == 0) args.push_back("--no-sandbox");
        return args;
    };
    programs.push_back(std::move(chromium));

    // A warm-up of each fills the page cache.
    for (auto& program : programs) {
        if (program.missing.empty()) bench.measure(program, 0s);
    }
    for (int round = 0; round < rounds; ++round) {
        // The order turns every round, so that drift in the machine's load falls on all alike.
        for (std::size_t k = 0; k < programs.size(); ++k) {
            auto& program = programs[(k + std::size_t(round)) % programs.size()];
            if (!program.missing.empty()) continue;
            if (auto sample = bench.measure(program, idle)) program.samples.push_back(*sample);
        }
    }

    // The app alone, for a long idle stretch with its window closed to the status item (a stand-in
    // status area is there, as on a desktop that shows items): its memory, every 30 seconds.
    std::vector<double> longPss;
    std::optional<Sample> longSample;
    std::string longWindow = "open";
    if (longIdle.count() > 0 && programs[0].missing.empty()) {
        std::optional<pid_t> watcher;
        if (::access(QUOVAN_STATUS_WATCHER, X_OK) == 0) {
            const fs::path log = dir / "watcher.log";
            watcher =
                spawn({QUOVAN_STATUS_WATCHER, log.string(), "--host"}, {}, dir / "watcher.out");
            for (int i = 0; watcher && i < 200 && readAll(log).find("ready") == std::string::npos;
                 ++i) {
                std::this_thread::sleep_for(25ms);
            }
        }
        longSample = bench.measure(programs[0], longIdle, [&](pid_t pid) {
            for (const auto& id : visibleWindows(pid)) {
                spawnAndWait({"/usr/bin/wmctrl", "-i", "-c", id});
            }
            std::this_thread::sleep_for(2s);
            longWindow = !visibleWindows(pid).empty() ? "still open"
                         : watcher                    ? "closed to the status item"
                                                      : "closed (minimized: no status area)";
            const auto start = std::chrono::steady_clock::now();
            for (auto at = start; at - start <= longIdle - 1s; at += 30s) {
                std::this_thread::sleep_until(at);
                longPss.push_back(double(pssOf(tree(pid))) / 1024.0);
            }
        });
        if (watcher) {
            kill(*watcher, SIGTERM);
            waitpid(*watcher, nullptr, 0);
        }
    }
    kill(*hub, SIGTERM);
    waitpid(*hub, nullptr, 0);
    fs::remove_all(dir);

    std::printf("rounds: %d, idle stretch %lld s (median, with the range in brackets)\n\n", rounds,
                static_cast<long long>(idle.count()));
    std::printf("%-26s %22s %26s %22s\n", "program", "launch to loaded (ms)",
                "PSS of the tree (MiB)", "idle CPU (% of a core)");
    for (const auto& p : programs) {
        if (p.samples.empty()) {
            std::printf("%-26s not run: %s\n", p.name.c_str(),
                        p.missing.empty() ? "no sample" : p.missing.c_str());
            continue;
        }
        const auto l = spread(p.samples, &Sample::launchMs);
        const auto m = spread(p.samples, &Sample::pssMiB);
        const auto c = spread(p.samples, &Sample::idleCpu);
        std::printf("%-26s %6.0f [%5.0f-%5.0f]     %6.1f [%6.1f-%6.1f]     %5.3f [%5.3f-%5.3f]\n",
                    p.name.c_str(), l.median, l.low, l.high, m.median, m.low, m.high, c.median,
                    c.low, c.high);
    }
    std::printf("\n");
    const auto& app = programs[0];
    if (app.samples.empty()) return 1;
    for (const auto& p : programs) {
        if (!p.samples.empty()) printThreads(p.name, p.samples, 12);
    }
    printTimeline(app.samples);
    const auto appLaunch = spread(app.samples, &Sample::launchMs).median;
    const auto appPss = spread(app.samples, &Sample::pssMiB).median;
    const auto appCpu = spread(app.samples, &Sample::idleCpu).median;
    struct Goals {
        const char *pss, *launch, *idle;
    };
    const auto ratios = [&](const Program& peer, Goals goals) {
        if (peer.samples.empty()) return;
        std::printf(
            "app / %s: PSS %.2f (goal %s), launch %.2f (goal %s), idle CPU %+.3f points (goal "
            "%s)\n",
            peer.name.c_str(), appPss / spread(peer.samples, &Sample::pssMiB).median, goals.pss,
            appLaunch / spread(peer.samples, &Sample::launchMs).median, goals.launch,
            appCpu - spread(peer.samples, &Sample::idleCpu).median, goals.idle);
    };
    ratios(programs[1], {"<= 0.6", "<= 1.0", "<= +0.05"});
    ratios(programs[2], {"-", "-", "-"});
    ratios(programs[3], {"<= 0.55", "< 1", "-"});
    ratios(programs[4], {"<= 0.5", "< 1", "-"});
    if (!longPss.empty()) {
        const double first = longPss.front(), last = longPss.back();
        const double high = *std::max_element(longPss.begin(), longPss.end());
        std::printf(
            "app idle for %lld s, window %s (%zu samples, every 30 s): PSS %.1f -> %.1f MiB "
            "(highest %.1f), growth %+.1f MiB; CPU %.3f %% of a core\n",
            static_cast<long long>(longIdle.count()), longWindow.c_str(), longPss.size(), first,
            last, high, last - first, longSample ? longSample->idleCpu : 0.0);
        if (longSample) printThreads("app, long idle", {*longSample}, 12);
    }
    return 0;
}
