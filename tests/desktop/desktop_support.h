#pragma once
// What the end-to-end desktop tests drive: the local test hub, the app in a throw-away home, the
// X display (through xdotool) and the session bus. Every wait polls against a deadline.

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/process.h"

namespace quovan::test::desktop {

using namespace std::chrono_literals;

// The first window's page, and the narrow panel's width.
inline constexpr int kPageWidth = 1280;
inline constexpr int kPageHeight = 820;
inline constexpr int kPanelWidth = 420;

// Polls `done` until it answers true or the time is up; answers the last result.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = 100ms);

// A process running in the background, stopped (and waited for) when the object goes away. It
// gets `env` on top of ours; an empty value takes a variable away.
class Background {
  public:
    Background(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::filesystem::path& output);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    pid_t pid() const { return pid_; }
    bool running();
    // Sends the signal and waits for the end; answers the exit status (128 + signal if killed).
    int stop(int signal, std::chrono::milliseconds limit = 10s);
    std::optional<int> waitExit(std::chrono::milliseconds limit);

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A D-Bus daemon of the test's own (the session bus's configuration), for a bus the app takes for
// another (the system bus), or whose services must write into the throw-away home. It gets `env`
// on top of ours, which the services it starts inherit; it listens at `listen` (a D-Bus address)
// where one is given. Its files go in `folder`.
class PrivateBus {
  public:
    explicit PrivateBus(const std::filesystem::path& folder,
                        const std::map<std::string, std::string>& env = {},
                        const std::string& listen = "");
    // The address the daemon printed; empty when it did not start within 10 seconds.
    const std::string& address() const { return address_; }

  private:
    std::optional<Background> daemon_;
    std::string address_;
};

// A TCP port of the loopback address that nothing listens on (at the time of asking).
int freePort();

// A certificate and its key, as PEM files, for a hub that serves https.
struct HubCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// The local hub (tests/hub/server.py) on a free port, or on `port` when one is given, with its
// log of requests and page events; over https with `tls`.
class Hub {
  public:
    explicit Hub(const std::filesystem::path& folder, int port = 0,
                 const std::optional<HubCertificate>& tls = std::nullopt);
    std::string url() const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
    }
    int port() const { return port_; }
    std::vector<nlohmann::json> records() const;
    std::vector<nlohmann::json> requests(const std::string& path) const;
    int eventCount(const std::string& event) const;
    // The TLS handshakes the hub saw that came through (`ok`) or were refused.
    int handshakes(bool ok) const;
    // The hub's control requests, over plain http only.
    void setUnread(const std::string& value) const;
    std::string get(const std::string& pathAndQuery) const;

  private:
    std::filesystem::path log_;
    std::optional<Background> server_;
    int port_ = 0;
    bool tls_ = false;
};

// The test build of the app, pointed at the hub, with its own home and XDG folders.
class AppRun {
  public:
    // `overrides` replace or add variables of appEnvironment().
    AppRun(const std::filesystem::path& home, const Hub& hub, const std::string& name = "app",
           const std::map<std::string, std::string>& overrides = {});
    // Pointed at a hub address where no test hub may be running (yet), or at a page of the hub.
    AppRun(const std::filesystem::path& home, const std::string& hubUrl,
           const std::string& name = "app",
           const std::map<std::string, std::string>& overrides = {});
    ~AppRun();
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;
    Background& process() { return *process_; }
    std::filesystem::path output() const { return output_; }
    int quit() { return process_->stop(SIGTERM); }

  private:
    std::filesystem::path output_;
    std::optional<Background> process_;
};

// The environment the app gets: a throw-away home and its XDG folders.
std::map<std::string, std::string> appEnvironment(const std::filesystem::path& home,
                                                  const std::string& hubUrl);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// X windows titled exactly "Quovan Hub" (visible ones only, unless told otherwise).
std::vector<std::string> findWindows(bool visibleOnly = true);
std::optional<Geometry> geometryOf(const std::string& window);
// Runs xdotool with the arguments; answers its output.
std::string xdotool(const std::vector<std::string>& args);

// A click on our status item, as a tray sends it; a Wayland tray hands over its token of the
// click first.
void clickStatusItem(pid_t app, const std::optional<std::string>& token = std::nullopt);

// Reads a property of our status item over the session bus.
std::optional<std::string> statusItemProperty(pid_t app, const std::string& property);
// The same as gdbus prints it, for properties that are not plain text (ToolTip); empty when the
// item does not answer.
std::string statusItemValue(pid_t app, const std::string& property);

// The status item's icons: the hub's, and the one of a hub that cannot be shown.
inline constexpr const char* kStatusIcon = "quovan-hub";
inline constexpr const char* kOfflineStatusIcon = "quovan-hub-offline";
// Waits until the app's status item shows `icon`.
bool waitForStatusIcon(AppRun& app, const std::string& icon, std::chrono::milliseconds limit);
// The status item's tool tip, as gdbus prints it: it holds the heading ("Quovan Hub — offline").
std::string statusToolTip(AppRun& app);

// Saves a picture of the whole screen in the artifacts folder.
void screenshot(const std::string& name);

// The records of a stand-in service's log (one JSON object per line) that have `key`.
std::vector<nlohmann::json> recordsWith(const std::filesystem::path& log, const std::string& key);

// A screenshot, as 8-bit RGB.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[3 * (y * width + x)]; }
};
// Reads a picture file (through ImageMagick); nothing if it cannot.
std::optional<Image> readImage(const std::filesystem::path& path);

// The app's WebKit web processes (not the bubblewrap processes that start them).
std::set<pid_t> webProcessesOf(pid_t app);
// Every process the app started, WebKit's network process and sandboxes included: they may
// outlive the app a moment, still writing its data.
std::set<pid_t> descendantsOf(pid_t app);
// Whether the process still runs: it exists and is no zombie.
bool isRunning(pid_t pid);

// Desktop tests of one session share its display and its session bus: they take turns.
class DisplayTurn {
  public:
    DisplayTurn();
    ~DisplayTurn();
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;

  private:
    int fd_ = -1;
};

// What every end-to-end test of the app starts from: its turn on the display, a throw-away
// folder with the local hub, and the app's home folder in it.
class HubTest : public ::testing::Test {
  protected:
    DisplayTurn turn;
    TempDir dir;
    Hub hub{dir.path()};
    std::filesystem::path home = dir.path() / "home";
};

}  // namespace quovan::test::desktop
