// "memos" over 10,000 recordings with a 10,000-row database, against the work no listing can
// avoid, measured in the same run: the same sqlite3 query alone, plus listing the folder with
// sizes and dates (ls -la). Reports median wall and CPU times, their ratios, and peak memory.
//
//   memos_bench [runs]    (default 15; the goal is a ratio of at most 1.3)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Each measured command goes through one helper that starts it, empties its output pipe, waits for
// it and returns its wall time, CPU time and peak memory. main first builds a throwaway home
// folder with recordings and a database, then times "memos" and the baseline pair in turn on that
// same data, adding the pair's two costs into one. Any command that fails ends the whole benchmark
// through std::exit, so the cleanup handler has to be registered before the first command runs.
extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kRecordings = 10000;

// At namespace scope because an atexit handler takes no arguments. It is constructed before main
// registers the handler, so it is still alive when the handler runs.
fs::path fixtureHome;  // removed at exit, also when a run fails

void removeFixture() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during exit.
    if (!fixtureHome.empty()) fs::remove_all(fixtureHome, ignored);
}

struct Cost {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds of the child and what it waited for
    long maxRssKib = 0;
};

// Runs a program, reads its standard output to the end and discards it.
Cost spawnAndDrain(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // These arrays only borrow pointers into args, env and environ, which outlive the spawn.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Overrides go first: getenv takes the first match.
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);

    int ends[2];
    // Close-on-exec keeps both raw ends out of the child; the copy that adddup2 puts on its
    // standard output loses the flag and stays open.
    if (::pipe2(ends, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    char buffer[65536];
    // Ends once no write end is left open, which is why the parent closed its own first. Draining
    // comes before wait4 because a child blocked on a full pipe would never exit.
    while (::read(ends[0], buffer, sizeof buffer) > 0) {
    }
    ::close(ends[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Cost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
    // On Linux this is in KiB and is the peak of the largest single process, not a sum over the
    // child and its helpers.
    cost.maxRssKib = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return cost;
}

// For commands run one after the other: times add up, but the peaks never coincide, so the larger
// counts. 30 ms with 9000 KiB plus 20 ms with 3000 KiB gives 50 ms with 9000 KiB.
Cost operator+(Cost a, const Cost& b) {
    a.wall += b.wall;
    a.cpu += b.cpu;
    a.maxRssKib = std::max(a.maxRssKib, b.maxRssKib);
    return a;
}

// Needs at least one value. With 15 values it takes the eighth; an even count takes the upper of
// the middle two, not their mean.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void makeFixture(const fs::path& home, const fs::path& recordings) {
    fs::create_directories(home / "Library/Application Support/com.apple.TCC");
    std::ofstream(home / "Library/Application Support/com.apple.TCC/TCC.db");
    fs::create_directories(recordings);
    char name[64];
    for (int i = 0; i < kRecordings; ++i) {
        // The index keeps names unique while the day cycles through 1 to 28: i = 29 gives
        // "20261202 000029.m4a". The SQL below repeats this formula so that each row's file name
        // matches a file.
        std::snprintf(name, sizeof name, "202612%02d %06d.m4a", 1 + i % 28, i);
        // Sizes cycle from 0 to 511 bytes, so i = 512 is empty again.
        std::ofstream(recordings / name) << std::string(static_cast<std::size_t>(i % 512), 'a');
    }
    const std::string sql =
        "CREATE TABLE ZCLOUDRECORDING (Z_PK INTEGER PRIMARY KEY, ZDURATION FLOAT, ZPATH VARCHAR, "
        "ZCUSTOMLABEL VARCHAR, ZUNIQUEID VARCHAR);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRecordings - 1) +
        ") INSERT INTO ZCLOUDRECORDING (ZDURATION, ZPATH, ZCUSTOMLABEL, ZUNIQUEID) SELECT i * 1.5, "
        "printf('/var/mobile/Media/Recordings/202612%02d %06d.m4a', 1 + i % 28, i), "
        "'Call about topic ' || i, hex(randomblob(16)) FROM n;";
    spawnAndDrain({"/usr/bin/sqlite3", (recordings / "CloudRecordings.db").string(), sql}, {});
}

}  // namespace

int main(int argc, char** argv) {
    // Zero, negative or non-numeric input becomes one run, so the medians always have a value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::string pattern = (fs::temp_directory_path() / "quovan-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the path is read from pattern only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path home = pattern;
    fixtureHome = home;
    std::atexit(removeFixture);
    const fs::path recordings =
        home / "Library/Group Containers/group.com.apple.VoiceMemos.shared/Recordings";
    makeFixture(home, recordings);

    const std::vector<std::string> memos = {QUOVAN_EXE, "memos"};
    const std::vector<std::string> memosEnv = {"HOME=" + home.string()};
    const std::vector<std::string> query = {"/usr/bin/sqlite3",
                                            "-readonly",
                                            "-separator",
                                            "\t",
                                            (recordings / "CloudRecordings.db").string(),
                                            "SELECT ZPATH, ZCUSTOMLABEL FROM ZCLOUDRECORDING;"};
    const std::vector<std::string> list = {"/bin/ls", "-la", "--time-style=full-iso",
                                           recordings.string()};
    const std::vector<std::string> cLocale = {"LC_ALL=C"};

    // Warm the caches once, then alternate so that drift hits both sides alike.
    spawnAndDrain(memos, memosEnv);
    spawnAndDrain(query, {}) + spawnAndDrain(list, cLocale);
    std::vector<double> memosWall, memosCpu, baseWall, baseCpu;
    long memosRss = 0, baseRss = 0;
    for (int i = 0; i < runs; ++i) {
        const Cost m = spawnAndDrain(memos, memosEnv);
        // The two operands may be evaluated in either order; the combined cost has the same
        // meaning.
        const Cost b = spawnAndDrain(query, {}) + spawnAndDrain(list, cLocale);
        memosWall.push_back(m.wall);
        memosCpu.push_back(m.cpu);
        baseWall.push_back(b.wall);
        baseCpu.push_back(b.cpu);
        memosRss = std::max(memosRss, m.maxRssKib);
        baseRss = std::max(baseRss, b.maxRssKib);
    }
    // baseRss is the larger of sqlite3 and ls, so one extra untimed query gives sqlite3's own
    // peak.
    const Cost sqliteAlone = spawnAndDrain(query, {});

    std::printf("memos over %d recordings, %d runs (medians)\n", kRecordings, runs);
    std::printf("  memos:    wall %7.1f ms  cpu %7.1f ms  peak %ld KiB (with its sqlite3)\n",
                median(memosWall) * 1e3, median(memosCpu) * 1e3, memosRss);
    std::printf("  baseline: wall %7.1f ms  cpu %7.1f ms  peak %ld KiB (sqlite3 alone %ld KiB)\n",
                median(baseWall) * 1e3, median(baseCpu) * 1e3, baseRss, sqliteAlone.maxRssKib);
    // A ratio of medians, not a median of per-run ratios: 65 ms against 50 ms prints 1.30.
    std::printf("  ratio:    wall %.2f  cpu %.2f  (goal <= 1.30)\n",
                median(memosWall) / median(baseWall), median(memosCpu) / median(baseCpu));
    return 0;
}
