/*
 * Starts the child processes the end-to-end tests rely on (a bus daemon, the hub, the app) and
 * reads back what they did from output files, the hub's log, /proc and command-line tools.
 * Background forks and reaps a child; PrivateBus, Hub and AppRun each hold one and supply its
 * arguments, environment and output file. Waits for a child's start, answer or end are polls
 * through waitUntil. The hub's queries parse its log afresh on each call, so a test can repeat
 * them until the app has done its part. DisplayTurn keeps tests of one session from running at
 * once, so it has to be taken before the app starts.
 */
#include "desktop/desktop_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// A child changes its own copy through setenv after the fork and passes it to execve; the test
// process's variables stay as they were.
extern char** environ;

namespace quovan::test::desktop {

namespace fs = std::filesystem;

// Asks first and looks at the clock second, so `done` runs at least once even with a limit of 0,
// which Background::running() needs. The call may overrun the limit by one step and the time
// `done` itself takes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
}

// Returns once the fork has succeeded, without knowing whether the program could be executed: that
// failure shows later as exit status 127.
Background::Background(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const fs::path& output) {
    // Appending keeps what an earlier process wrote to the same file. The descriptor closes on
    // exec, while the copies dup2 makes as 1 and 2 stay open in the program.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("cannot open " + output.string());
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        // The program reads end of file at once instead of sharing the test's standard input.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        // An empty value takes the variable away.
        for (const auto& [name, value] : env) {
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execve finds the end of the arguments by this null pointer. It returns only on failure;
        // _exit then ends the child without running the exit handlers or flushing the buffers it
        // inherited from the test.
        argv.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    ::close(out);
}

// A known status means the child has been reaped and its pid may belong to another process by now,
// so no signal goes out then.
Background::~Background() {
    if (!status_) stop(SIGKILL, 5s);
}

// Nothing means the child had not ended by the limit. The status is kept because waitpid reports
// an end only once; later calls answer from status_.
std::optional<int> Background::waitExit(std::chrono::milliseconds limit) {
    if (status_) return status_;
    waitUntil(
        [&] {
            int raw = 0;
            const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_) {
                // An exit with 3 gives 3, a death by SIGKILL (9) gives 137.
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return true;
            }
            return false;
        },
        limit, 20ms);
    return status_;
}

// A limit of 0 makes this a single look. It also reaps a child that has just ended, so a later
// stop() returns the stored status and sends nothing.
bool Background::running() {
    return !waitExit(0ms).has_value();
}

// A child that outlasts the limit is killed and gets 5 more seconds, so a call with the default
// limit can take 15. A program that handles SIGTERM answers with its own exit status, one that
// ignores it ends as 137, and -1 means that no end was seen at all.
int Background::stop(int signal, std::chrono::milliseconds limit) {
    if (status_) return *status_;
    ::kill(pid_, signal);
    if (auto status = waitExit(limit)) return *status;
    ::kill(pid_, SIGKILL);
    return waitExit(5s).value_or(-1);
}

PrivateBus::PrivateBus(const fs::path& folder, const std::map<std::string, std::string>& env,
                       const std::string& listen) {
    fs::create_directories(folder);
    const fs::path out = folder / "bus.out";
    // Without forking, the daemon stays our direct child: the pid Background holds is the daemon's
    // own, and stopping it ends the bus.
    std::vector<std::string> args{"--session", "--nofork", "--print-address=1"};
    if (!listen.empty()) args.push_back("--address=" + listen);
    daemon_.emplace("/usr/bin/dbus-daemon", args, env, out);
    std::string printed;
    if (waitUntil(
            [&] {
                printed = readFile(out);
                // Waits for the line break, since the file may be read while the address is only
                // partly written.
                return printed.find('\n') != std::string::npos;
            },
            10s)) {
        address_ = printed.substr(0, printed.find('\n'));
    }
}

int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose; getsockname then tells which port it took. The socket is
    // closed before returning, so the caller should use the number soon.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(s);
    if (port == 0) throw std::runtime_error("no free port");
    return port;
}

// With port 0 the number comes from the hub's own output. The constructor returns only when that
// is known, so url() and port() are valid from then on.
Hub::Hub(const fs::path& folder, int port, const std::optional<HubCertificate>& tls)
    : log_(folder / "hub.log"), tls_(tls.has_value()) {
    const fs::path out = folder / "hub.out";
    std::vector<std::string> args{QUOVAN_SOURCE_DIR "/tests/hub/server.py", "--log", log_.string(),
                                  "--port", std::to_string(port)};
    if (tls) args.insert(args.end(), {"--tls", tls->certificate.string(), tls->key.string()});
    // A hub started again in the same folder writes its own lines.
    fs::create_directories(folder);
    std::error_code ignored;
    // Background appends, so a PORT line left by an earlier hub would be read as the new one's.
    fs::remove(out, ignored);
    server_.emplace("/usr/bin/python3", args, std::map<std::string, std::string>{}, out);
    const bool up = waitUntil(
        [&] {
            std::istringstream lines(readFile(out));
            std::string word;
            // Expects the output to begin with, say, "PORT 45123". Until that is there the
            // extraction fails and the poll goes on.
            if (lines >> word && word == "PORT" && lines >> port_) return true;
            return false;
        },
        10s, 50ms);
    // server_ is already constructed here, so the throw destroys it and the process is killed.
    if (!up) throw std::runtime_error("the test hub did not start: " + readFile(out));
}

std::vector<nlohmann::json> Hub::records() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(readFile(log_));
    for (std::string line; std::getline(lines, line);) {
        // Parsing without exceptions gives a discarded value for a line the hub is still writing;
        // the next call reads it whole.
        auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded()) out.push_back(std::move(record));
    }
    return out;
}

// value() falls back to "" where a key is missing, so records of other kinds drop out. It throws
// on anything but an object, so each log line must be one.
std::vector<nlohmann::json> Hub::requests(const std::string& path) const {
    std::vector<nlohmann::json> out;
    for (auto& r : records()) {
        if (r.value("kind", "") == "request" && r.value("path", "") == path) out.push_back(r);
    }
    return out;
}

int Hub::eventCount(const std::string& event) const {
    int n = 0;
    for (const auto& r : records()) {
        if (r.value("kind", "") == "event" && r.value("event", "") == event) ++n;
    }
    return n;
}

int Hub::handshakes(bool ok) const {
    int n = 0;
    for (const auto& r : records()) {
        // The fallback is the opposite of what is asked for, so a record without "ok" counts in
        // neither case.
        if (r.value("kind", "") == "tls" && r.value("ok", !ok) == ok) ++n;
    }
    return n;
}

// Answers the body only, whatever the HTTP status, and an empty string when the connection fails
// or no complete header arrives.
std::string Hub::get(const std::string& pathAndQuery) const {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + pathAndQuery +
            " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: desktop-test\r\n\r\n";
        [[maybe_unused]] auto sent = ::send(s, request.data(), request.size(), 0);
        char buffer[4096];
        // HTTP/1.0 without keep-alive has the server close the connection after its answer; that
        // close makes recv return 0 and ends the loop.
        for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, n);
    }
    ::close(s);
    const auto body = response.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : response.substr(body + 4);
}

// The value goes into the query as it stands, so it must already be fit for a URL.
void Hub::setUnread(const std::string& value) const {
    get("/set-unread?value=" + value);
}

// Holds only what differs from the test's own environment: Background lays it on top, so variables
// such as DISPLAY still reach the app.
std::map<std::string, std::string> appEnvironment(const fs::path& home, const std::string& hubUrl) {
    std::map<std::string, std::string> env{
        {"HOME", home.string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"QUOVAN_TEST_HUB", hubUrl},
        {"QUOVAN_TEST_OPEN_LOG", (home / "opened.txt").string()},
        {"NO_AT_BRIDGE", "1"},
        {"GDK_BACKEND", "x11"},
    };
    // The macro is a string literal, so its first character tells whether the build named a
    // runtime.
    if (*QUOVAN_ASAN_RUNTIME != '\0') {
        // A sanitizer build: WebKit's processes, which the app starts, load our extension. Leak
        // checking stays with the core tests: LeakSanitizer's tracer crashes in a process that
        // runs JavaScriptCore, as the app and WebKit's web processes do.
        env["LD_PRELOAD"] = QUOVAN_ASAN_RUNTIME;
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    return env;
}

AppRun::AppRun(const fs::path& home, const Hub& hub, const std::string& name,
               const std::map<std::string, std::string>& overrides)
    : output_(home / (name + ".out")) {
    // The folder must exist before Background opens the output file in it.
    fs::create_directories(home);
    auto env = appEnvironment(home, hub.url());
    // Overrides come last and win over the defaults; one with an empty value makes Background
    // remove the variable.
    for (const auto& [key, value] : overrides) env[key] = value;
    process_.emplace(QUOVAN_TEST_EXE, std::vector<std::string>{}, env, output_);
}

// Takes the address as given and does not check that anything answers there.
AppRun::AppRun(const fs::path& home, const std::string& hubUrl, const std::string& name,
               const std::map<std::string, std::string>& overrides)
    : output_(home / (name + ".out")) {
    fs::create_directories(home);
    auto env = appEnvironment(home, hubUrl);
    for (const auto& [key, value] : overrides) env[key] = value;
    process_.emplace(QUOVAN_TEST_EXE, std::vector<std::string>{}, env, output_);
}

AppRun::~AppRun() {
    // Ends the app, if it still runs, before the output is read, so the text holds everything the
    // app itself wrote.
    process_.reset();
    // What a sanitizer found in the app or in WebKit's processes (our extension runs there) fails
    // the test that ran it.
    const std::string text = readFile(output_);
    for (const char* finding : {"SUMMARY: AddressSanitizer", "SUMMARY: LeakSanitizer",
                                "SUMMARY: UndefinedBehaviorSanitizer"}) {
        // The summary closes a report, so the excerpt is mostly what precedes it: a match at 10000
        // shows characters 4000 to 10199, one at 50 starts from 0.
        if (const auto at = text.find(finding); at != std::string::npos) {
            ADD_FAILURE() << finding << " in " << output_ << ":\n"
                          << text.substr(at >= 6000 ? at - 6000 : 0, 6200);
            return;
        }
    }
}

// The exit status is dropped, so a failed command reads as whatever it printed, often nothing.
std::string xdotool(const std::vector<std::string>& args) {
    return run("/usr/bin/xdotool", args).out;
}

std::vector<std::string> findWindows(bool visibleOnly) {
    std::vector<std::string> args{"search"};
    if (visibleOnly) args.push_back("--onlyvisible");
    // xdotool takes a regular expression that may match anywhere in a title; the anchors keep out
    // "Quovan Hub 7", for instance.
    args.insert(args.end(), {"--name", "^Quovan Hub$"});
    std::vector<std::string> ids;
    std::istringstream lines(xdotool(args));
    for (std::string id; lines >> id;) ids.push_back(id);
    return ids;
}

std::optional<Geometry> geometryOf(const std::string& window) {
    const auto out = run("/usr/bin/xdotool", {"getwindowgeometry", "--shell", window}).out;
    Geometry g;
    int found = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // For "WIDTH=420" the sign is at 5, the key is "WIDTH" and the number is read from 6 on.
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value, ++found;
        if (key == "Y") g.y = value, ++found;
        if (key == "WIDTH") g.width = value, ++found;
        if (key == "HEIGHT") g.height = value, ++found;
    }
    // A window that has gone yields none of the four lines, and a partial answer is not passed on
    // as a geometry with zeros.
    if (found != 4) return std::nullopt;
    return g;
}

// The item's bus name carries the app's pid, so the click reaches this app and no other. gdbus
// waits for each reply, which puts the token there before Activate. Outcomes are ignored: a test
// sees a click by its effect.
void clickStatusItem(pid_t app, const std::optional<std::string>& token) {
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(app) + "-1";
    if (token) {
        run("/usr/bin/gdbus",
            {"call", "--session", "--dest", item, "--object-path", "/StatusNotifierItem",
             "--method", "org.kde.StatusNotifierItem.ProvideXdgActivationToken", *token});
    }
    run("/usr/bin/gdbus",
        {"call", "--session", "--dest", item, "--object-path", "/StatusNotifierItem", "--method",
         "org.kde.StatusNotifierItem.Activate", "0", "0"});
}

std::optional<std::string> statusItemProperty(pid_t app, const std::string& property) {
    const auto outcome = run(
        "/usr/bin/gdbus",
        {"call", "--session", "--dest", "org.kde.StatusNotifierItem-" + std::to_string(app) + "-1",
         "--object-path", "/StatusNotifierItem", "--method", "org.freedesktop.DBus.Properties.Get",
         "org.kde.StatusNotifierItem", property});
    if (outcome.status != 0) return std::nullopt;
    // The answer looks like (<'Quovan Hub 7'>,)
    const auto open = outcome.out.find("<'");
    // In that example the opening mark is at 1 and the closing one at 15, so 12 characters from 3
    // on are the text. Searching from the end keeps a "'>" inside the text from cutting it short.
    const auto close = outcome.out.rfind("'>");
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    return outcome.out.substr(open + 2, close - open - 2);
}

std::string statusItemValue(pid_t app, const std::string& property) {
    const auto outcome = run(
        "/usr/bin/gdbus",
        {"call", "--session", "--dest", "org.kde.StatusNotifierItem-" + std::to_string(app) + "-1",
         "--object-path", "/StatusNotifierItem", "--method", "org.freedesktop.DBus.Properties.Get",
         "org.kde.StatusNotifierItem", property});
    // A successful call prints at least the brackets around the value, so an empty string can only
    // mean failure.
    return outcome.status == 0 ? outcome.out : std::string();
}

std::vector<nlohmann::json> recordsWith(const fs::path& log, const std::string& key) {
    std::vector<nlohmann::json> found;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        auto record = nlohmann::json::parse(line, nullptr, false);
        // is_object() is false for a line that did not parse, so this test also drops half-written
        // ones. A log that does not exist yet gives no records.
        if (record.is_object() && record.contains(key)) found.push_back(std::move(record));
    }
    return found;
}

std::optional<Image> readImage(const fs::path& path) {
    const auto out = run("/usr/bin/convert", {path.string(), "ppm:-"});
    if (out.status != 0) return std::nullopt;
    // P6 <width> <height> <maximum>, one blank, then the pixels.
    std::istringstream header(out.out.substr(0, 64));
    std::string magic;
    Image image;
    int maximum = 0;
    // A maximum of 255 means one byte per colour value; larger ones would take two and break the
    // size reckoned below.
    if (!(header >> magic >> image.width >> image.height >> maximum) || magic != "P6" ||
        maximum != 255) {
        return std::nullopt;
    }
    // For "P6", "1440 900" and "255" on lines of their own, reading stops at 15, just after the
    // last digit, and the pixels start at 16.
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const auto size = static_cast<std::size_t>(3) * image.width * image.height;
    // Refuses a cut-off picture, so Image::at() stays inside the data for each point within width
    // and height.
    if (out.out.size() < start + size) return std::nullopt;
    image.rgb.assign(out.out.begin() + start, out.out.begin() + start + size);
    return image;
}

bool waitForStatusIcon(AppRun& app, const std::string& icon, std::chrono::milliseconds limit) {
    // An item that does not answer gives nothing, which equals no icon, so the wait also covers an
    // app still starting.
    return waitUntil([&] { return statusItemProperty(app.process().pid(), "IconName") == icon; },
                     limit);
}

std::string statusToolTip(AppRun& app) {
    return statusItemValue(app.process().pid(), "ToolTip");
}

void screenshot(const std::string& name) {
    const fs::path folder = fs::path(QUOVAN_SOURCE_DIR) / "artifacts";
    fs::create_directories(folder);
    // `name` includes the extension, by which ImageMagick picks the format. The result is ignored:
    // a missing picture does not fail a test.
    run("/usr/bin/import", {"-window", "root", (folder / name).string()});
}

namespace {

// Empty when the file cannot be read, as happens when a process ends between being listed and
// being looked at.
std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

struct ProcessStat {
    char state = '\0';  // none: no such process
    pid_t parent = 0;
};

// A process's state and parent, from /proc/<pid>/stat (the name in parentheses may hold spaces).
ProcessStat statOf(pid_t pid) {
    const std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    // The last parenthesis ends the name, which may hold some itself: in "42 (a) b) S 7" the state
    // is S and the parent 7.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return {};
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    ProcessStat out;
    rest >> state >> out.parent;
    out.state = state.empty() ? '\0' : state.front();
    return out;
}

pid_t parentOf(pid_t pid) {
    return statOf(pid).parent;
}

}  // namespace

// A zombie has ended: only its parent has not looked yet (and one left to an init that reaps
// slowly may stay a while).
bool isRunning(pid_t pid) {
    const char state = statOf(pid).state;
    return state != '\0' && state != 'Z' && state != 'X';
}

namespace {

// Climbs from parent to parent, so a process does not descend from itself. A process that has gone
// has parent 0, which ends the climb, and 16 steps bound it if pids change meanwhile.
bool descendsFrom(pid_t pid, pid_t ancestor) {
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        pid = parentOf(pid);
        if (pid == ancestor) return true;
    }
    return false;
}

}  // namespace

// A snapshot, to be taken while the app runs: once a parent ends, its children are handed to
// another process and no longer lead back to the app.
std::set<pid_t> descendantsOf(pid_t app) {
    std::set<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // The folders of processes are the entries of /proc named by digits alone; the others
        // would make stoi throw.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (descendsFrom(pid, app)) found.insert(pid);
    }
    return found;
}

std::set<pid_t> webProcessesOf(pid_t app) {
    std::set<pid_t> found;
    for (const pid_t pid : descendantsOf(app)) {
        // The kernel keeps 15 characters of the name.
        const fs::path comm = fs::path("/proc") / std::to_string(pid) / "comm";
        // The name has 16 characters, so the kernel shows "WebKitWebProces".
        if (firstLine(comm) == std::string("WebKitWebProcess").substr(0, 15)) found.insert(pid);
    }
    return found;
}

// Blocks without a time limit until the lock is free. The lock belongs to this opening of the
// file, so a second DisplayTurn in the same process would wait for the first one forever.
DisplayTurn::DisplayTurn() {
    // The turn is the session's: its runtime folder is its own (scripts/with-display.sh and
    // scripts/desktops/session.sh make one), so that sessions of their own run side by side.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path folder = runtime != nullptr && *runtime != '\0' ? fs::path(runtime) : "/tmp";
    // Closing on exec matters here: an app that inherited the descriptor would hold the turn for
    // as long as it lived.
    fd_ =
        ::open((folder / "quovan-desktop-tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        // A signal may interrupt the wait; only then is it tried again.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

DisplayTurn::~DisplayTurn() {
    // Closing gives up the lock, as the kernel does if the test process dies. The file stays,
    // since removing it could leave two tests holding locks on different files of the same name.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quovan::test::desktop
