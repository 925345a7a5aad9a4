// The desktop face against a minimal WebKitGTK program (webkit_baseline.c) that shows the same
// local hub page, started alternately in the same run under the same display:
//   - launch to page loaded: from the start of the process until the page reports its load event
//     to the local hub;
//   - memory: the proportional set size (PSS) of the whole app, its own process plus WebKit's
//     processes, 3 seconds after the page loaded.
// Prints the median of each and the ratios (goal: at most 1.1 for both).
//
//   scripts/with-display.sh build/bench/desktop_bench [runs]    (default 7 of each)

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
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& output) {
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
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The process and all its descendants.
std::vector<pid_t> tree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            const std::string stat = readAll(fs::path("/proc") / entry->d_name / "stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state;
            pid_t parent = 0;
            rest >> state >> parent;
            children[parent].push_back(pid);
        }
        closedir(proc);
    }
    std::vector<pid_t> out{root};
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (pid_t child : children[out[i]]) out.push_back(child);
    }
    return out;
}

// Proportional set size in KiB: shared pages count once across the whole tree.
long pssOf(const std::vector<pid_t>& pids) {
    long total = 0;
    for (pid_t pid : pids) {
        std::istringstream lines(readAll("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Pss:", 0) == 0) total += std::atol(line.c_str() + 4);
        }
    }
    return total;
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
};

Sample measure(const std::vector<std::string>& command,
               const std::map<std::string, std::string>& env, const fs::path& hubLog,
               const fs::path& output) {
    const int before = loadedEvents(hubLog);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn(command, env, output);
    double launchMs = -1;
    while (std::chrono::steady_clock::now() - start < 60s) {
        if (loadedEvents(hubLog) > before) {
            launchMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    if (launchMs < 0) {
        std::fprintf(stderr, "%s never loaded the page (see %s)\n", command[0].c_str(),
                     output.c_str());
        std::exit(1);
    }
    std::this_thread::sleep_for(3s);  // settled
    const auto pids = tree(pid);
    const long pss = pssOf(pids);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // WebKit's helpers follow their parent out; the next run starts without them, since pages
    // they still share would lower the next program's proportional share.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (pid_t child : pids) {
        while (kill(child, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
    }
    return {launchMs, pss / 1024.0};
}

struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    if (runs <= 0 || std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "usage: scripts/with-display.sh desktop_bench [runs]\n");
        return 2;
    }
    char pattern[] = "/tmp/quovan-desktop-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path hubLog = dir / "hub.log", hubOut = dir / "hub.out";
    const pid_t hub = spawn(
        {"/usr/bin/python3", QUOVAN_SOURCE_DIR "/tests/hub/server.py", "--log", hubLog.string()},
        {}, hubOut);
    int port = 0;
    for (int i = 0; i < 200 && port == 0; ++i) {
        std::istringstream words(readAll(hubOut));
        std::string word;
        if (words >> word && word == "PORT") words >> port;
        std::this_thread::sleep_for(25ms);
    }
    if (port == 0) return 1;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    // Each run starts with an empty home, as a first launch does, for both programs.
    auto environment = [&](const std::string& name) {
        const fs::path home = dir / name;
        fs::remove_all(home);
        fs::create_directories(home);
        return std::map<std::string, std::string>{{"HOME", home.string()},
                                                  {"XDG_DATA_HOME", (home / "data").string()},
                                                  {"XDG_STATE_HOME", (home / "state").string()},
                                                  {"XDG_CACHE_HOME", (home / "cache").string()},
                                                  {"XDG_CONFIG_HOME", (home / "config").string()},
                                                  {"QUOVAN_TEST_HUB", url},
                                                  {"NO_AT_BRIDGE", "1"}};
    };
    std::vector<double> appLaunch, baseLaunch, appPss, basePss;
    // A warm-up of each fills the page cache.
    measure({QUOVAN_TEST_EXE}, environment("app"), hubLog, dir / "app.out");
    measure({WEBKIT_BASELINE, url}, environment("base"), hubLog, dir / "base.out");
    for (int i = 0; i < runs; ++i) {
        // The order flips every round, so that drift in the machine's load falls on both alike.
        for (int k = 0; k < 2; ++k) {
            if ((i + k) % 2 == 0) {
                const auto s =
                    measure({QUOVAN_TEST_EXE}, environment("app"), hubLog, dir / "app.out");
                appLaunch.push_back(s.launchMs);
                appPss.push_back(s.pssMiB);
            } else {
                const auto s =
                    measure({WEBKIT_BASELINE, url}, environment("base"), hubLog, dir / "base.out");
                baseLaunch.push_back(s.launchMs);
                basePss.push_back(s.pssMiB);
            }
        }
    }
    kill(hub, SIGTERM);
    waitpid(hub, nullptr, 0);
    fs::remove_all(dir);

    const Spread al = spread(appLaunch), bl = spread(baseLaunch);
    const Spread am = spread(appPss), bm = spread(basePss);
    std::printf("runs: %d of each (median, with the range in brackets)\n", runs);
    std::printf(
        "launch to page loaded: app %.0f ms [%.0f-%.0f], baseline %.0f ms [%.0f-%.0f], "
        "ratio %.2f (goal <= 1.1)\n",
        al.median, al.low, al.high, bl.median, bl.low, bl.high, al.median / bl.median);
    std::printf(
        "memory (PSS, all processes): app %.1f MiB [%.1f-%.1f], baseline %.1f MiB "
        "[%.1f-%.1f], ratio %.2f (goal <= 1.1)\n",
        am.median, am.low, am.high, bm.median, bm.low, bm.high, am.median / bm.median);
    return 0;
}
