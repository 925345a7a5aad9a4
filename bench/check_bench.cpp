// "quovan-hub check" against a minimal C program that makes the same probe and prints the same
// line, started alternately in the same run. Reports the median wall time of each and their ratio,
// and the same for CPU time (user + system), which a busy machine disturbs less.
//
//   check_bench [runs]    (default 400 of each; the goal is a ratio of at most 1.25)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Cost {
    double wall = 0;  // milliseconds
    double cpu = 0;
};

double milliseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Starts the program with its output on /dev/null and measures it until it has ended.
Cost timedRun(const char* program, const char* word, int devNull) {
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(word), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
    }
    const auto end = std::chrono::steady_clock::now();
    ::posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", program);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime)};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 400;
    if (runs <= 0) return 2;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<Cost> hub, baseline;
    // Warm the page cache for both before measuring.
    for (int i = 0; i < 10; ++i) {
        timedRun(QUOVAN_EXE, "check", devNull);
        timedRun(CHECK_BASELINE, "check", devNull);
    }
    // Interleaved, and the order flips every round, so that drift in the machine's load falls on
    // both alike.
    for (int i = 0; i < runs; ++i) {
        if (i % 2) {
            hub.push_back(timedRun(QUOVAN_EXE, "check", devNull));
            baseline.push_back(timedRun(CHECK_BASELINE, "check", devNull));
        } else {
            baseline.push_back(timedRun(CHECK_BASELINE, "check", devNull));
            hub.push_back(timedRun(QUOVAN_EXE, "check", devNull));
        }
    }
    const auto medianOf = [](const std::vector<Cost>& costs, double Cost::*field) {
        std::vector<double> values;
        for (const auto& c : costs) values.push_back(c.*field);
        return median(std::move(values));
    };
    std::printf("check: %d runs each, medians\n", runs);
    std::printf("%-20s %10s %10s\n", "", "wall ms", "cpu ms");
    std::printf("%-20s %10.3f %10.3f\n", "quovan-hub check", medianOf(hub, &Cost::wall),
                medianOf(hub, &Cost::cpu));
    std::printf("%-20s %10.3f %10.3f\n", "C baseline", medianOf(baseline, &Cost::wall),
                medianOf(baseline, &Cost::cpu));
    std::printf("%-20s %10.3f %10.3f   (goal: wall ratio <= 1.25)\n", "ratio",
                medianOf(hub, &Cost::wall) / medianOf(baseline, &Cost::wall),
                medianOf(hub, &Cost::cpu) / medianOf(baseline, &Cost::cpu));
    return 0;
}
