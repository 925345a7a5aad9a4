#pragma once
// What the desktop bench reads of a process tree from /proc: its processes, its proportional
// memory, and the CPU each of its threads used, from the scheduler's own count.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProcStat {
    pid_t parent = 0;
    long ticks = 0;  // user + system CPU time, in clock ticks
};

inline std::optional<ProcStat> statOf(pid_t pid) {
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    // After the name: state (3), ppid (4), ..., utime (14), stime (15).
    if (fields.size() < 13) return std::nullopt;
    return ProcStat{std::atoi(fields[1].c_str()),
                    std::atol(fields[11].c_str()) + std::atol(fields[12].c_str())};
}

// The process and all its descendants.
inline std::vector<pid_t> tree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            if (const auto stat = statOf(pid)) children[stat->parent].push_back(pid);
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
inline long pssOf(const std::vector<pid_t>& pids) {
    long total = 0;
    for (pid_t pid : pids) {
        std::istringstream lines(readAll("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Pss:", 0) == 0) total += std::atol(line.c_str() + 4);
        }
    }
    return total;
}

// CPU use of a tree over a stretch, every thread of every process, from the scheduler's own count
// in nanoseconds (clock ticks, 10 ms, are too coarse for a tree that idles at a tenth of a
// percent). /proc/PID/schedstat is the main thread's alone: the threads are read one by one, and
// often, since a thread's count goes with it when it ends (a second's worth at most is lost).
class CpuMeter {
  public:
    struct Use {
        long long ns = 0;
        long long wakeups = 0;  // times the thread slept and was woken
    };

    explicit CpuMeter(pid_t root) : root_(root) { sample(true); }

    // Adds what every thread used since the last sample.
    void sample(bool first = false) {
        std::map<pid_t, Thread> now;
        for (pid_t pid : tree(root_)) {
            const fs::path task = "/proc/" + std::to_string(pid) + "/task";
            std::error_code error;
            std::string process = readAll("/proc/" + std::to_string(pid) + "/comm");
            if (!process.empty() && process.back() == '\n') process.pop_back();
            for (const auto& entry : fs::directory_iterator(task, error)) {
                const pid_t tid = std::atoi(entry.path().filename().c_str());
                std::ifstream schedstat(entry.path() / "schedstat");
                Thread thread;
                if (tid <= 0 || !(schedstat >> thread.ns)) continue;
                thread.wakeups = wakeupsOf(entry.path());
                thread.name = readAll(entry.path() / "comm");
                if (!thread.name.empty() && thread.name.back() == '\n') thread.name.pop_back();
                thread.name = process + " / " + thread.name;
                if (!first) {
                    // A thread not seen before began after the last sample: all of its count is
                    // in the stretch.
                    // A count below the last one is a new thread that took an ended one's id.
                    const auto it = last_.find(tid);
                    const Thread before =
                        it != last_.end() && it->second.ns <= thread.ns ? it->second : Thread{};
                    Use& use = byThread_[thread.name];
                    use.ns += thread.ns - before.ns;
                    use.wakeups += thread.wakeups - before.wakeups;
                }
                now[tid] = std::move(thread);
            }
        }
        last_ = std::move(now);
    }

    // Over the whole stretch, by "process / thread" name.
    const std::map<std::string, Use>& byThread() const { return byThread_; }

    long long totalNs() const {
        long long total = 0;
        for (const auto& [_, use] : byThread_) total += use.ns;
        return total;
    }

  private:
    struct Thread {
        std::string name;
        long long ns = 0;
        long long wakeups = 0;
    };

    // Voluntary switches only: a thread that another pushed off its core (the machine is shared)
    // did not wake.
    static long long wakeupsOf(const fs::path& task) {
        std::istringstream lines(readAll(task / "status"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::atoll(line.c_str() + 24);
        }
        return 0;
    }
    pid_t root_;
    std::map<pid_t, Thread> last_;
    std::map<std::string, Use> byThread_;
};

}  // namespace bench
